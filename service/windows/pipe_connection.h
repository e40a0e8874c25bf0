// One client of the pipe, served by a thread of its own from connect to close: its frames are
// read as bytes arrive, each command answered before the next is read, and it ends when it stays
// idle, trickles, does not take its answer, or when the service or the limits end it.
#pragma once

#include <windows.h>

#include <atomic>
#include <optional>
#include <span>
#include <string>

#include "command_handling.h"
#include "connection_limits.h"
#include "journal.h"
#include "wire/frame.h"
#include "wire/receive_buffer.h"
#include "win32/unique_handle.h"

namespace sysprops {

class pipe_connection final : public limited_connection {
public:
    // `pipe` is a connected server end opened for overlapped I/O; `stop` is set when the service
    // stops. Throws std::runtime_error when the system has no event to give.
    pipe_connection(win32::unique_handle pipe, bool allowed, std::string caller_name, const command_handling& commands,
                    journal& journal, connection_limits& limits, connection_times times, HANDLE stop);

    // Serves it to its end, then counts it out of the limits and closes the pipe.
    void serve() noexcept;
    bool finished() const { return m_finished.load(std::memory_order_acquire); }

    void shut_down() noexcept override { ::SetEvent(m_ended.get()); }
    bool has_unread_bytes() const noexcept override;

private:
    void serve_frames();
    // False once the connection is to end.
    bool handle(const zvrpc::request_view& request);
    bool send(const command_result& result);
    // Bytes read into `room`; nullopt at the end, on failure, at `deadline` or when stopped.
    std::optional<DWORD> read(std::span<std::byte> room, steady::time_point deadline);
    bool write(std::span<const std::byte> bytes, steady::time_point deadline);
    // Waits for the overlapped operation begun (`begun` as ReadFile/WriteFile returned it).
    std::optional<DWORD> finish(BOOL begun, steady::time_point deadline);
    // False when the service or the limits ended it before `until`.
    bool wait_until(steady::time_point until);

    win32::unique_handle m_pipe;
    const std::string m_caller_name;
    const command_caller m_caller;  // its name points into m_caller_name
    const command_handling& m_commands;
    journal& m_journal;
    connection_limits& m_limits;
    const connection_times m_times;
    const HANDLE m_stop;
    win32::unique_handle m_ended;
    win32::unique_handle m_io_done;
    OVERLAPPED m_io{};
    zvrpc::receive_buffer m_in;
    std::string m_journal_batch;
    std::atomic<bool> m_finished{false};
};

}  // namespace sysprops
