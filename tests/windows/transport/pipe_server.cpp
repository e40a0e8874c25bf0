/*
 * Runs a scripted named-pipe server on its own threads and records what clients sent. One thread
 * waits for a client on one pipe instance, opens the next instance and hands it to a new thread,
 * then reads frames, passes each decoded request to the script and writes the reply. One mutex
 * guards the counters, the recorded requests and the thread list. The waits on pipe operations
 * also watch a manual-reset stop event, which the destructor sets before it joins the threads.
 */
#include "pipe_server.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "wire/receive_buffer.h"

namespace transport_test {

reply answer(std::int32_t result_code, std::u16string_view response) {
    return {zvrpc::encode_response(result_code, response)};
}

pipe_server::pipe_server(std::wstring path, script answers, DWORD instances)
    : m_path(std::move(path)),
      m_answers(std::move(answers)),
      m_instances(instances),
      m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    // The instance exists once this returns, so a client can open the pipe even before the new
    // thread reaches ConnectNamedPipe.
    const HANDLE first = new_instance();  // listening before the constructor returns
    if (!m_stop || first == INVALID_HANDLE_VALUE) {
        // Read before CloseHandle, which may change the last error. The destructor does not run
        // when a constructor throws, so the event is closed by hand here.
        const DWORD error = GetLastError();
        if (m_stop) CloseHandle(m_stop);
        throw std::runtime_error("cannot listen: error " + std::to_string(error));
    }
    start_listening(first);
}

pipe_server::~pipe_server() {
    // Manual-reset, so one SetEvent wakes all waiting threads and makes later waits end at once
    // too.
    SetEvent(m_stop);
    // A thread that got a client just before the stop may start one more.
    for (;;) {
        std::vector<std::thread> threads;
        {
            const std::lock_guard lock(m_mutex);
            // The list is taken out under the lock but joined without it: the threads being joined
            // lock the same mutex to count or to add a thread, and would deadlock otherwise.
            threads.swap(m_threads);
        }
        if (threads.empty()) break;
        for (std::thread& thread : threads) thread.join();
    }
    CloseHandle(m_stop);
}

void pipe_server::start_listening(HANDLE instance) {
    const std::lock_guard lock(m_mutex);
    m_threads.emplace_back([this, instance] { listen_on(instance); });
}

std::vector<zvrpc::request_frame> pipe_server::requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

int pipe_server::connections() const {
    const std::lock_guard lock(m_mutex);
    return m_connections;
}

std::size_t pipe_server::stray_bytes() const {
    const std::lock_guard lock(m_mutex);
    return m_stray;
}

// The count runs from construction, not from this call, so connections that ended earlier satisfy
// it at once. Returns false when the time runs out first.
bool pipe_server::wait_ended(int count, DWORD milliseconds) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_ended >= count; });
}

// Overlapped mode is what lets a wait be cut short by the stop event. Beyond m_instances the
// system refuses another instance and this returns INVALID_HANDLE_VALUE.
HANDLE pipe_server::new_instance() const {
    return CreateNamedPipeW(m_path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, m_instances,
                            64 * 1024, 64 * 1024, 0, m_security.attributes());
}

// Call it directly after starting the operation, since it reads that call's last error. A
// completed operation wins over a stop signalled at the same time, because its event comes first
// in the array.
bool pipe_server::finish(HANDLE pipe, OVERLAPPED& operation, BOOL started, DWORD& transferred) {
    transferred = 0;
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    const HANDLE events[] = {operation.hEvent, m_stop};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &operation);
        // Waits for the cancellation to complete: until then the system may still write to the
        // OVERLAPPED and the buffer, which belong to the caller's stack frame.
        GetOverlappedResult(pipe, &operation, &transferred, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &operation, &transferred, FALSE) != FALSE;
}

bool pipe_server::write_all(HANDLE pipe, OVERLAPPED& operation, const std::vector<std::byte>& bytes) {
    std::size_t written = 0;
    // A write may take only part of the bytes, so it goes on from where the last one ended. An
    // empty vector writes nothing and succeeds.
    while (written < bytes.size()) {
        DWORD n = 0;
        const BOOL started =
            WriteFile(pipe, bytes.data() + written, static_cast<DWORD>(bytes.size() - written), nullptr, &operation);
        if (!finish(pipe, operation, started, n)) return false;
        written += n;
    }
    return true;
}

void pipe_server::listen_on(HANDLE instance) {
    OVERLAPPED operation{};
    operation.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (;;) {
        const BOOL started = ConnectNamedPipe(instance, &operation);
        const DWORD error = started ? ERROR_SUCCESS : GetLastError();
        DWORD ignored = 0;
        // A client may have come between CreateNamedPipeW and ConnectNamedPipe.
        const bool connected =
            error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA || finish(instance, operation, started, ignored);
        if (!connected) break;
        {
            const std::lock_guard lock(m_mutex);
            ++m_connections;
        }
        const HANDLE next = new_instance();  // none while the instance limit is reached
        if (next != INVALID_HANDLE_VALUE) start_listening(next);
        serve(instance);
        // Ended for the client once its handle is closed (or disconnected, where it is the only
        // instance that may exist, which then listens again).
        const bool last = next != INVALID_HANDLE_VALUE || stopping();
        if (last) {
            CloseHandle(std::exchange(instance, INVALID_HANDLE_VALUE));  // what was written stays readable
        } else {
            // Disconnecting discards what the client has not read yet, unlike the close above.
            DisconnectNamedPipe(instance);
        }
        {
            const std::lock_guard lock(m_mutex);
            // Counted only after the close or disconnect, so whoever wait_ended wakes finds the
            // connection really gone.
            ++m_ended;
        }
        m_changed.notify_all();
        if (last) break;
    }
    CloseHandle(operation.hEvent);
    if (instance != INVALID_HANDLE_VALUE) CloseHandle(instance);
}

void pipe_server::serve(HANDLE pipe) {
    zvrpc::receive_buffer buffer;
    OVERLAPPED operation{};
    operation.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool open = true;
    while (open) {
        // Every whole frame in the buffer first.
        while (open && buffer.size() >= zvrpc::frame_header_size) {
            const auto header = zvrpc::decode_header(buffer.bytes().data());
            if (!header) {
                open = false;
                break;
            }
            const std::size_t total = zvrpc::frame_header_size + header->payload_size;
            // The frame is incomplete: leave it in the buffer and read more. A 1 MiB command needs
            // many rounds of at most 64 KiB or so.
            if (buffer.size() < total) break;
            auto request =
                zvrpc::decode_request(buffer.bytes().subspan(zvrpc::frame_header_size, header->payload_size));
            buffer.consume(total);
            if (!request) {
                open = false;
                break;
            }
            {
                const std::lock_guard lock(m_mutex);
                // Recorded before the script runs and before any answer is written, so a client
                // that has its answer finds its request in requests().
                m_requests.push_back(*request);
            }
            const reply r = m_answers(*request);
            if (r.never) {
                WaitForSingleObject(m_stop, INFINITE);
                open = false;
            } else {
                open = write_all(pipe, operation, r.bytes) && !r.close_after;
            }
        }
        if (!open) break;
        const auto room = buffer.room(64 * 1024);
        DWORD n = 0;
        const BOOL started = ReadFile(pipe, room.data(), static_cast<DWORD>(room.size()), nullptr, &operation);
        open = finish(pipe, operation, started, n);
        // After a failed read n is 0 and nothing is added.
        buffer.commit(n);
    }
    {
        const std::lock_guard lock(m_mutex);
        // What is left is an incomplete frame or bytes whose header did not decode. It is added
        // only when the connection ends.
        m_stray += buffer.size();
    }
    CloseHandle(operation.hEvent);
}

}  // namespace transport_test
