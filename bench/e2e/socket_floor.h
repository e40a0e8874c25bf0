// What a call through a local socket costs at least: the same request and answer frames, written
// and read whole by a plain server in another process, on a kept connection or a new one per
// call.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

class socket_floor {
public:
    // Forks the server: it listens at `path` and answers each request frame with the frame of
    // `answers[command id]`. Call before any thread starts.
    socket_floor(std::string path, std::map<std::uint32_t, std::vector<std::byte>> answers);
    socket_floor(const socket_floor&) = delete;
    socket_floor& operator=(const socket_floor&) = delete;
    ~socket_floor();

    // One exchange on this thread's kept connection.
    void call_kept(const std::vector<std::byte>& request) const;
    // One exchange on a new connection, closed afterwards.
    void call_connecting(const std::vector<std::byte>& request) const;

private:
    std::string m_path;
    std::map<std::uint32_t, std::size_t> m_answer_sizes;
    pid_t m_server = -1;
};

}  // namespace bench
