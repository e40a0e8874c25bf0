/*
 * Builds socket peers for the tests: one lives in this process, the others in forked children that
 * switch to another uid before they touch the socket. Bytes from the request and header builders
 * go out unchecked, so a test can send a malformed frame as easily as a good one. A child reports
 * to the parent over pipes, and the parent reaps it with waitpid. The one-shot call sends back a
 * whole outcome struct, while the longer-lived child sends a ready byte and later ends when its
 * other pipe closes.
 */
#include "raw_peer.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "wire/frame.h"
#include "rpc_caller.h"

namespace transport_test {
namespace {

sockaddr_un address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed and the copy stops one byte short, so a path that is too long is
    // cut but still terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Only system calls from here on: the child of a process with threads.
void become(uid_t uid) {
    // The group goes first: after setuid has given up root, setgid would be refused.
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(120);
}

}  // namespace

raw_peer::raw_peer(const std::string& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_un address = address_of(path);
    m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// The source is left with -1, so its destructor does not close the descriptor this object now
// owns.
raw_peer::raw_peer(raw_peer&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_connected(std::exchange(other.m_connected, false)) {}

raw_peer::~raw_peer() {
    if (m_fd >= 0) ::close(m_fd);
}

void raw_peer::send(const std::vector<unsigned char>& bytes) const {
    (void)::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// End of stream or a reset counts as closed. A waiting byte gives false and is consumed, and so
// does silence up to the limit.
bool raw_peer::closed_by_peer(std::chrono::milliseconds limit) const {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char byte;
    return ::recv(m_fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

std::vector<unsigned char> request_bytes(std::uint32_t command_id, std::u16string_view request) {
    const std::vector<std::byte> frame = zvrpc::encode_request(command_id, endpoint, service, request);
    std::vector<unsigned char> bytes(frame.size());
    std::memcpy(bytes.data(), frame.data(), frame.size());
    return bytes;
}

std::vector<unsigned char> frame_header(std::uint32_t magic, std::uint16_t version, std::uint16_t kind,
                                        std::uint32_t size) {
    std::vector<unsigned char> h;
    // Fields go out lowest byte first, 12 bytes in all: a size of 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<unsigned char>(magic >> (8 * i)));
    for (int i = 0; i < 2; ++i) h.push_back(static_cast<unsigned char>(version >> (8 * i)));
    for (int i = 0; i < 2; ++i) h.push_back(static_cast<unsigned char>(kind >> (8 * i)));
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<unsigned char>(size >> (8 * i)));
    return h;
}

foreign_outcome call_as_user(uid_t uid, const std::string& path, const std::vector<unsigned char>& bytes) {
    const sockaddr_un address = address_of(path);
    int report[2];
    if (::pipe(report) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(report[0]);
        become(uid);
        foreign_outcome outcome;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            outcome.connect_errno = errno;
        } else {
            (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            unsigned char answer[64];
            std::size_t have = 0;
            pollfd p{fd, POLLIN, 0};
            // A stream may deliver the answer in pieces, so this reads on until the 12 header
            // bytes and the 4-byte code after them are in. Each wait has its own two seconds.
            while (have < 16 && ::poll(&p, 1, 2000) > 0) {
                const ssize_t n = ::recv(fd, answer + have, sizeof answer - have, 0);
                if (n <= 0) break;
                have += static_cast<std::size_t>(n);
            }
            if (have >= 16) {
                std::uint32_t code = 0;
                for (int i = 0; i < 4; ++i) code |= std::uint32_t(answer[12 + i]) << (8 * i);
                outcome.code = static_cast<std::int32_t>(code);
                // A served connection is kept open: waiting for its close would only run out the bound.
                const int close_wait_ms = outcome.code == 0 ? 0 : 2000;
                char more;
                outcome.closed_after = ::poll(&p, 1, close_wait_ms) > 0 && ::recv(fd, &more, 1, 0) <= 0;
            }
        }
        (void)!::write(report[1], &outcome, sizeof outcome);
        ::_exit(0);
    }
    ::close(report[1]);
    foreign_outcome outcome;
    // Stays -1 if the child dies before reporting, for instance when become() exits with 120. The
    // outcome crosses the pipe as raw bytes, so it must hold no pointers.
    outcome.connect_errno = -1;
    if (::read(report[0], &outcome, sizeof outcome) != sizeof outcome) outcome.connect_errno = -1;
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return outcome;
}

foreign_process::foreign_process(uid_t uid, std::function<int(int ready)> body) {
    int ready[2], finish[2];
    if (::pipe(ready) != 0 || ::pipe(finish) != 0) throw std::runtime_error("pipe failed");
    m_pid = ::fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        ::close(ready[0]);
        ::close(finish[1]);
        become(uid);
        const int status = body(ready[1]);
        char byte;
        (void)!::read(finish[0], &byte, 1);  // until the test lets it go
        ::_exit(status);
    }
    ::close(ready[1]);
    ::close(finish[0]);
    m_ready = ready[0];
    m_finish = finish[1];
}

foreign_process::~foreign_process() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        // The kill comes first so that this wait cannot hang on a body still running.
        finish();
    }
    if (m_ready >= 0) ::close(m_ready);
}

bool foreign_process::ready(std::chrono::milliseconds limit) const {
    pollfd p{m_ready, POLLIN, 0};
    char byte;
    // If the child exits without writing, the read meets end of file and gives false before the
    // limit.
    return ::poll(&p, 1, static_cast<int>(limit.count())) > 0 && ::read(m_ready, &byte, 1) == 1;
}

int foreign_process::finish() {
    // Closing must precede waitpid, as the child waits for it. Both members become -1, so a second
    // call just returns the stored status.
    if (m_finish >= 0) ::close(std::exchange(m_finish, -1));
    if (m_pid > 0) {
        int status = 0;
        ::waitpid(std::exchange(m_pid, -1), &status, 0);
        // Exit status 3 gives 3; death by SIGKILL, signal 9, gives 137.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return m_status;
}

bool running_as_root() { return ::geteuid() == 0; }

long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // stol skips the padding and stops before the unit: "VmRSS:   1234 kB" gives 1234. With no
        // such line, or no such process, the result is -1.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace transport_test
