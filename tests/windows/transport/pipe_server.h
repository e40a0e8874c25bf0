// A pipe server inside the test: it listens at \\.\pipe\<name> as the service does, reads
// request frames and answers each as the test's script says. A thread per instance; a next
// instance listens before a connected one is served, so that the name never goes away.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "object_owner.h"
#include "wire/frame.h"

namespace transport_test {

// What the server does with one request.
struct reply {
    std::vector<std::byte> bytes;  // written as they are (a frame, or something that is none)
    bool close_after = false;      // then ends the connection
    bool never = false;            // writes nothing and waits until the test ends
};

reply answer(std::int32_t result_code, std::u16string_view response);

class pipe_server {
public:
    using script = std::function<reply(const zvrpc::request_frame&)>;

    // Listens at once; at most `instances` instances of the pipe exist at a time.
    pipe_server(std::wstring path, script answers, DWORD instances = PIPE_UNLIMITED_INSTANCES);
    ~pipe_server();  // stops, ends every connection and joins
    pipe_server(const pipe_server&) = delete;
    pipe_server& operator=(const pipe_server&) = delete;

    std::vector<zvrpc::request_frame> requests() const;
    int connections() const;
    // Bytes that came on connections and made no whole frame (a check that sent nothing).
    std::size_t stray_bytes() const;
    // Waits until `count` connections have ended on the server's side.
    bool wait_ended(int count, DWORD milliseconds) const;

private:
    HANDLE new_instance() const;
    void start_listening(HANDLE instance);
    // An instance's thread: waits for a client, serves it, and listens again where it is the
    // only instance that may exist.
    void listen_on(HANDLE instance);
    // Serves one connected client until it goes, the script ends it, or the test does.
    void serve(HANDLE pipe);
    // false when the test ends first or the operation fails.
    bool finish(HANDLE pipe, OVERLAPPED& operation, BOOL started, DWORD& transferred);
    bool write_all(HANDLE pipe, OVERLAPPED& operation, const std::vector<std::byte>& bytes);
    bool stopping() const { return WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0; }

    const std::wstring m_path;
    mutable test_support::test_security m_security;  // the owner the client expects comes with it
    const script m_answers;
    const DWORD m_instances;
    HANDLE m_stop;  // manual-reset event
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<zvrpc::request_frame> m_requests;
    int m_connections = 0;
    int m_ended = 0;
    std::size_t m_stray = 0;
    std::vector<std::thread> m_threads;
};

}  // namespace transport_test
