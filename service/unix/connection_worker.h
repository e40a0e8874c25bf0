// One worker of the service: an event loop that owns its connections from accept to close,
// reads their frames as bytes arrive, answers each command on the spot and ends connections that
// stay idle, trickle or do not take their answer.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "command_handling.h"
#include "connection_limits.h"
#include "device_profile.h"
#include "journal.h"
#include "wire/frame.h"
#include "wire/receive_buffer.h"
#include "wire/unix/unique_fd.h"
#include "receive_buffer_tally.h"
#include "service_options.h"

namespace sysprops {

struct served_connection final : limited_connection {
    void shut_down() noexcept override;
    bool has_unread_bytes() const noexcept override;

    zvrpc::unique_fd socket;
    bool allowed = false;
    std::string caller;  // "uid N, pid P", for the log
    zvrpc::receive_buffer in;
    receive_buffer_tally in_tally;
    std::vector<std::byte> out;  // the answer not yet sent
    std::size_t out_sent = 0;
    steady::time_point frame_started;             // first byte of the frame in progress, or of the answer
    steady::time_point idle_since;                // nothing in progress since then
    std::optional<zvrpc::request_frame> delayed;  // a command whose answer a fault holds back
    steady::time_point delayed_since, delayed_until;
    bool close_after_answer = false;
    bool awaits_journal = false;  // the answer stands once the batch's journal lines are written
    bool watching_output = false;
    bool dead = false;
};

class connection_worker {
public:
    connection_worker(const service_options& options, device_profile& profile, journal& journal,
                      connection_limits& limits, connection_times times, int stop_event);
    connection_worker(const connection_worker&) = delete;
    connection_worker& operator=(const connection_worker&) = delete;

    // Gives the worker a connection that the limits admitted; safe from any thread.
    void adopt(std::unique_ptr<served_connection> connection);
    // The connections it owns, for spreading new ones.
    std::size_t load() const { return m_load.load(std::memory_order_relaxed); }

    // Serves until the stop event becomes readable, then closes every connection it owns.
    void run();

private:
    void take_adopted();
    void on_ready(served_connection& c, std::uint32_t events);
    void receive(served_connection& c);
    // `now`: the clock as the caller read it last, a moment ago.
    void handle_frames(served_connection& c, steady::time_point now);
    void handle(served_connection& c, const zvrpc::request_view& request, steady::time_point now);
    void answer(served_connection& c, const command_result& result, bool awaits_journal = false);
    void send_answers();
    void send(served_connection& c);
    void watch_output(served_connection& c, bool on);
    void run_delayed();
    void sweep();
    // Keeps the storage of a large frame that was handled, for the next large one.
    void keep_spare(zvrpc::receive_storage storage);
    // Marks it to be closed once the present round is done.
    void kill(served_connection& c);
    void close_dead();
    void close(served_connection& c);
    int wait_time() const;

    const command_handling m_commands;
    journal& m_journal;
    connection_limits& m_limits;
    const connection_times m_times;
    const int m_stop_event;
    zvrpc::unique_fd m_epoll;
    zvrpc::unique_fd m_wake;

    std::mutex m_adopted_mutex;
    std::vector<std::unique_ptr<served_connection>> m_adopted;
    std::atomic<std::size_t> m_load{0};

    std::unordered_map<served_connection*, std::unique_ptr<served_connection>> m_connections;
    steady::time_point m_now;
    steady::time_point m_next_sweep;
    std::size_t m_delayed = 0;
    std::string m_journal_batch;
    std::vector<served_connection*> m_answered;
    std::vector<served_connection*> m_dead;
    // Storage that a handled large frame left: the next frame that grows past what a connection
    // keeps grows into it, so that large frames one after another are received into memory
    // already mapped, not copied at each doubling. Freed when a sweep finds it unused since the
    // previous one. It is the worker's, not a peer's: the limits count a buffer's capacity.
    zvrpc::receive_storage m_spare;
    bool m_spare_used = false;
};

}  // namespace sysprops
