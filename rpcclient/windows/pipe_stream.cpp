#include "pipe_stream.h"

#include <algorithm>
#include <chrono>

namespace zvrpc {
namespace {

// One operation moves at most this much, so that its size fits a DWORD.
constexpr std::size_t most_per_operation = std::size_t{1} << 24;

// What is left until `until` as a wait's time-out, 0 once it has passed.
DWORD milliseconds_left(deadline until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    return static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(left.count(), INFINITE - 1));
}

io_status status_of(DWORD error) {
    switch (error) {
        case ERROR_BROKEN_PIPE:         // the server closed its end
        case ERROR_NO_DATA:             // ... and a write finds nobody to read
        case ERROR_PIPE_NOT_CONNECTED:  // ... or disconnected it
            return io_status::closed;
        default: return io_status::failed;
    }
}

}  // namespace

pipe_stream::connect_status pipe_stream::connect(const std::wstring& path, deadline until, pipe_stream& into,
                                                 DWORD& error) {
    win32::unique_handle pipe;
    for (;;) {
        // Only the rights a caller needs: the service grants no more (GENERIC_WRITE would ask to
        // make pipe instances too).
        pipe = win32::unique_handle(CreateFileW(path.c_str(), GENERIC_READ | FILE_WRITE_DATA, 0, nullptr, OPEN_EXISTING,
                                                FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                                nullptr));
        if (pipe) break;
        error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return connect_status::nobody_listens;
        if (error != ERROR_PIPE_BUSY) return connect_status::failed;
        // Every instance serves another client: wait for one to come free, until the deadline
        // (a wait of 0 would mean the pipe's default wait).
        const DWORD left = milliseconds_left(until);
        if (left == 0) return connect_status::timed_out;
        if (!WaitNamedPipeW(path.c_str(), left)) {
            error = GetLastError();
            if (error == ERROR_SEM_TIMEOUT) return connect_status::timed_out;
            if (error != ERROR_FILE_NOT_FOUND) return connect_status::failed;  // gone: the next open says so
        }
    }
    win32::unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
        error = GetLastError();
        return connect_status::failed;
    }
    into.m_pipe = std::move(pipe);
    into.m_event = std::move(event);
    return connect_status::connected;
}

bool pipe_stream::server_process_id(ULONG& pid) const {
    return GetNamedPipeServerProcessId(m_pipe.get(), &pid) != FALSE;
}

io_status pipe_stream::finish(OVERLAPPED& operation, BOOL started, deadline until, DWORD& transferred, bool& pended) {
    transferred = 0;
    pended = false;
    if (!started) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) return status_of(error);
        pended = true;
        const DWORD waited = WaitForSingleObject(m_event.get(), milliseconds_left(until));
        if (waited != WAIT_OBJECT_0) {
            CancelIoEx(m_pipe.get(), &operation);
            GetOverlappedResult(m_pipe.get(), &operation, &transferred, TRUE);
            return waited == WAIT_TIMEOUT ? io_status::timed_out : io_status::failed;
        }
    }
    if (!GetOverlappedResult(m_pipe.get(), &operation, &transferred, FALSE)) return status_of(GetLastError());
    return io_status::done;
}

io_status pipe_stream::send_all(std::span<const std::byte> bytes, deadline until, std::size_t& sent) {
    sent = 0;
    while (sent < bytes.size()) {
        if (milliseconds_left(until) == 0) return io_status::timed_out;
        const auto size = static_cast<DWORD>(std::min(bytes.size() - sent, most_per_operation));
        OVERLAPPED operation{};
        operation.hEvent = m_event.get();
        const BOOL started = WriteFile(m_pipe.get(), bytes.data() + sent, size, nullptr, &operation);
        DWORD written = 0;
        bool pended = false;
        const io_status status = finish(operation, started, until, written, pended);
        if (status != io_status::done) {
            // Part of a write that had begun may have reached the server even when it reports none.
            sent += pended ? std::max<DWORD>(written, 1) : written;
            return status;
        }
        sent += written;
    }
    return io_status::done;
}

io_status pipe_stream::receive_some(std::span<std::byte> into, deadline until, std::size_t& received) {
    received = 0;
    for (;;) {
        if (milliseconds_left(until) == 0) return io_status::timed_out;
        const auto size = static_cast<DWORD>(std::min(into.size(), most_per_operation));
        OVERLAPPED operation{};
        operation.hEvent = m_event.get();
        const BOOL started = ReadFile(m_pipe.get(), into.data(), size, nullptr, &operation);
        DWORD read = 0;
        bool pended = false;
        const io_status status = finish(operation, started, until, read, pended);
        if (status != io_status::done) return status;
        if (read > 0) {
            received = read;
            return io_status::done;
        }
        // A zero-byte write of the server ends a read with nothing: read on.
    }
}

}  // namespace zvrpc
