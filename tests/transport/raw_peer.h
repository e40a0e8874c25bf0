// Peers that speak raw bytes to the service's socket: from this process, or from a child process
// that runs as another user (the tests run as root for that; without root those rows are skipped).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace transport_test {

class raw_peer {
public:
    explicit raw_peer(const std::string& path);
    raw_peer(raw_peer&& other) noexcept;
    raw_peer& operator=(raw_peer&&) = delete;
    ~raw_peer();

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }
    void send(const std::vector<unsigned char>& bytes) const;
    // True when the peer closed without sending anything, within `limit`.
    bool closed_by_peer(std::chrono::milliseconds limit = std::chrono::seconds(2)) const;

private:
    int m_fd;
    bool m_connected = false;
};

// Frame bytes as the client writes them: a whole request, or a header alone.
std::vector<unsigned char> request_bytes(std::uint32_t command_id, std::u16string_view request);
std::vector<unsigned char> frame_header(std::uint32_t magic, std::uint16_t version, std::uint16_t kind,
                                        std::uint32_t size);
inline constexpr std::uint32_t frame_magic = 0x5052565Au;  // "ZVRP"

// In a child process of `uid` (and the same gid): connects to `path`, sends `bytes` and reads the
// answer. Everything is prepared before the fork, so that the child makes system calls only.
struct foreign_outcome {
    int connect_errno = 0;             // 0 when it connected
    std::optional<std::int32_t> code;  // the answer's result code, when one came
    bool closed_after = false;         // closed after the answer (waited for after a refusal only)
};
foreign_outcome call_as_user(uid_t uid, const std::string& path, const std::vector<unsigned char>& bytes);

// A child process of `uid` that runs `body` (system calls only) and then waits until this object
// goes; `body` writes one byte to `ready` when it has done what it must before the test goes on.
class foreign_process {
public:
    foreign_process(uid_t uid, std::function<int(int ready)> body);
    foreign_process(const foreign_process&) = delete;
    foreign_process& operator=(const foreign_process&) = delete;
    ~foreign_process();
    // Waits (at most `limit`) for the ready byte.
    bool ready(std::chrono::milliseconds limit) const;
    // Ends the child: it returns from its wait, exits with its body's status; that status.
    int finish();

private:
    pid_t m_pid = -1;
    int m_ready = -1;   // read end
    int m_finish = -1;  // write end; closing it lets the child go
    int m_status = -1;
};

bool running_as_root();
inline constexpr uid_t stranger_uid = 4242;
inline constexpr uid_t other_stranger_uid = 4343;

// The resident memory of a process, in KiB.
long resident_kib(pid_t pid);

}  // namespace transport_test
