#include "socket_floor.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

constexpr int server_threads = 40;  // more than the most client threads, each serving one connection at a time

sockaddr_un address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the last byte is never copied to, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// False means the peer closed or the read failed. The loop is needed because a signal can cut even
// a MSG_WAITALL read short.
bool read_exactly(int fd, void* into, std::size_t size) {
    auto* at = static_cast<char*>(into);
    while (size != 0) {
        const ssize_t n = ::recv(fd, at, size, MSG_WAITALL);
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, const void* from, std::size_t size) {
    const auto* at = static_cast<const char*>(from);
    while (size != 0) {
        // With MSG_NOSIGNAL a closed peer gives an error here; otherwise SIGPIPE would end the
        // process.
        const ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Lowest byte first: the bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
std::uint32_t little_u32(const unsigned char* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

// One whole request frame (its command id readable) at the start of `in`, grown when it is larger.
bool read_frame(int fd, std::vector<unsigned char>& in) {
    std::size_t have = 0;
    std::size_t total = 16;
    while (have < total) {
        const ssize_t n = ::recv(fd, in.data() + have, in.size() - have, 0);
        if (n <= 0) return false;
        have += static_cast<std::size_t>(n);
        if (have >= 12) total = std::max<std::size_t>(12 + little_u32(in.data() + 8), 16);
        if (in.size() < total) in.resize(total);
    }
    return have == total;  // nothing comes unasked
}

[[noreturn]] void serve(int listener, const std::map<std::uint32_t, std::vector<std::byte>>& answers) {
    std::vector<std::thread> threads;
    for (int i = 0; i < server_threads; ++i) {
        threads.emplace_back([listener, &answers] {
            // As the service reads: as much as has come, into a buffer of the thread's, so that a
            // small frame is read in one receive, not its header and its payload apart.
            std::vector<unsigned char> in(64 * 1024);
            for (;;) {
                const int c = ::accept(listener, nullptr, nullptr);
                if (c < 0) continue;
                while (read_frame(c, in)) {
                    const auto found = answers.find(little_u32(in.data() + 12));
                    if (found == answers.end() || !write_all(c, found->second.data(), found->second.size())) break;
                }
                ::close(c);
            }
        });
    }
    for (auto& t : threads) t.join();
    ::_exit(0);
}

int connect_to(const std::string& path) {
    const sockaddr_un address = address_of(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot reach the floor server");
    }
    return fd;
}

void exchange(int fd, const std::vector<std::byte>& request, std::size_t answer_size) {
    // The buffer keeps its capacity between calls, so repeated exchanges of one size do not
    // allocate again.
    thread_local std::vector<unsigned char> answer;
    answer.resize(answer_size);
    if (!write_all(fd, request.data(), request.size()) || !read_exactly(fd, answer.data(), answer.size())) {
        throw std::runtime_error("the floor server broke off");
    }
}

struct kept_fd {
    int fd = -1;
    ~kept_fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

socket_floor::socket_floor(std::string path, std::map<std::uint32_t, std::vector<std::byte>> answers)
    : m_path(std::move(path)) {
    for (const auto& [id, frame] : answers) m_answer_sizes[id] = frame.size();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = address_of(m_path);
    ::unlink(m_path.c_str());
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
        throw std::runtime_error("cannot listen at " + m_path);
    }
    m_server = ::fork();
    if (m_server < 0) throw std::runtime_error("fork failed");
    if (m_server == 0) serve(listener, answers);
    ::close(listener);
}

socket_floor::~socket_floor() {
    // The serving threads loop without end, so the child is killed, and then waited for so that no
    // zombie remains.
    if (m_server > 0) {
        ::kill(m_server, SIGKILL);
        ::waitpid(m_server, nullptr, 0);
    }
    ::unlink(m_path.c_str());
}

void socket_floor::call_kept(const std::vector<std::byte>& request) const {
    thread_local kept_fd kept;
    if (kept.fd < 0) kept.fd = connect_to(m_path);
    exchange(kept.fd, request,
             m_answer_sizes.at(little_u32(reinterpret_cast<const unsigned char*>(request.data()) + 12)));
}

void socket_floor::call_connecting(const std::vector<std::byte>& request) const {
    kept_fd fresh{connect_to(m_path)};
    exchange(fresh.fd, request,
             m_answer_sizes.at(little_u32(reinterpret_cast<const unsigned char*>(request.data()) + 12)));
}

}  // namespace bench
