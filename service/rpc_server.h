// Serves the endpoint with a bounded pool of workers: each takes the next connection itself
// (no hand-over between threads on the way of a call) and serves its commands one after another.
// Idle workers take turns at waiting for connections, so that one connection wakes one thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "device_profile.h"
#include "journal.h"
#include "protocol/frame.h"
#include "protocol/unique_fd.h"
#include "service_options.h"

namespace sysprops {

class rpc_server {
public:
    rpc_server(const service_options& options, device_profile& profile, journal& journal);
    rpc_server(const rpc_server&) = delete;
    rpc_server& operator=(const rpc_server&) = delete;
    ~rpc_server();

    // Serves connections of `listener` until `stop_signal` (a signalfd) becomes readable; then
    // ends every connection, waits for the workers and returns.
    void run(int listener, int stop_signal);

private:
    void work(int listener);
    // The next connection, or none when the service stops.
    zvrpc::unique_fd next_connection(int listener);
    void serve(int connection);
    // Answers one request; false when the connection is to be closed without an answer.
    bool answer(int connection, bool allowed, uid_t caller, const zvrpc::request_frame& request);
    // Waits for `time`, or less when the service stops; true when it stops.
    bool wait_or_stop(std::chrono::milliseconds time);
    void stop();

    const service_options& m_options;
    device_profile& m_profile;
    journal& m_journal;

    zvrpc::unique_fd m_stopping_event;  // readable once the service stops; wakes idle workers
    std::mutex m_accept_turn;
    std::mutex m_mutex;
    std::condition_variable m_stopped;  // ends injected delays
    std::set<int> m_serving;            // connections that workers serve now
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

}  // namespace sysprops
