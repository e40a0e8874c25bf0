// The byte stream to an endpoint on Windows: the client end of a named pipe in byte mode, with
// overlapped I/O so that every operation ends by its deadline (cancelled when time runs out).
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "wire/io_status.h"
#include "win32/account_sid.h"
#include "win32/unique_handle.h"

namespace zvrpc {

class pipe_stream {
public:
    enum class connect_status { connected, nobody_listens, timed_out, failed };

    // Opens the pipe at `path`, waiting for a free instance until `until`. The server may learn
    // who calls but never act as the caller: it gets an identification token at most. On
    // failure `error` holds the system's error code.
    static connect_status connect(const std::wstring& path, deadline until, pipe_stream& into, DWORD& error);

    // The id of the process at the server end; false (GetLastError) when the system cannot tell.
    bool server_process_id(ULONG& pid) const;

    // The owner of the pipe (the account whose token made it); nullopt, and `why`, when the
    // system does not say.
    std::optional<win32::account_sid> owner(std::string& why) const {
        return win32::owner_of_object(m_pipe.get(), why);
    }

    // Sends every byte. `closed` when the server has gone; after a failure `sent` counts the
    // bytes that may have reached it: a write that had begun counts, whatever it reports.
    io_status send_all(std::span<const std::byte> bytes, deadline until, std::size_t& sent);

    // Receives at least one byte (at most `into.size()`) into `into`.
    io_status receive_some(std::span<std::byte> into, deadline until, std::size_t& received);

    explicit operator bool() const { return static_cast<bool>(m_pipe); }

private:
    // Ends the operation that `started` began on `operation`: waits until `until`, and when
    // time runs out cancels it and waits for that, so that its buffer and OVERLAPPED may go.
    io_status finish(OVERLAPPED& operation, BOOL started, deadline until, DWORD& transferred, bool& pended);

    win32::unique_handle m_pipe;
    win32::unique_handle m_event;  // signalled when an operation ends
};

}  // namespace zvrpc
