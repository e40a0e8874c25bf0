#include "wire/unix/stream_io.h"

#include <sys/socket.h>

#include <cerrno>
#include <optional>

#include "wire/unix/socket_address.h"

namespace zvrpc {
namespace {

timeval timeval_of(std::chrono::milliseconds time) {
    return {static_cast<time_t>(time.count() / 1000), static_cast<suseconds_t>(time.count() % 1000 * 1000)};
}

// A socket's time-out is changed only when the time left is this much shorter, so that a call
// that goes as usual sets it once per connection.
constexpr std::chrono::milliseconds timeout_slack{2};

}  // namespace

byte_stream::connect_status byte_stream::connect(const std::string& path, std::chrono::milliseconds timeout,
                                                 byte_stream& into, int& error) {
    const std::optional<sockaddr_un> address = socket_address(path);
    if (!address) {
        error = ENAMETOOLONG;
        return connect_status::failed;
    }

    unique_fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        error = errno;
        return connect_status::failed;
    }
    // Bounds connect when the service's backlog is full, and later sends and receives.
    const timeval limit = timeval_of(timeout);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    int rc;
    do {
        rc = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        error = errno;
        if (error == ENOENT || error == ECONNREFUSED || error == ENOTDIR) return connect_status::nobody_listens;
        if (error == EAGAIN || error == ETIMEDOUT) return connect_status::timed_out;
        return connect_status::failed;
    }
    into.m_socket = std::move(socket);
    into.m_timeout = timeout;
    return connect_status::connected;
}

bool byte_stream::peer_uid(unsigned& uid) const {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(m_socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    uid = peer.uid;
    return true;
}

bool byte_stream::bound_by(deadline until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (left + timeout_slack < m_timeout || left > m_timeout) {
        const timeval limit = timeval_of(left);
        ::setsockopt(m_socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        ::setsockopt(m_socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        m_timeout = left;
    }
    return true;
}

io_status byte_stream::send_all(std::span<const std::byte> bytes, deadline until, std::size_t& sent) {
    sent = 0;
    while (sent < bytes.size()) {
        if (!bound_by(until)) return io_status::timed_out;
        const ssize_t n = ::send(m_socket.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;  // the loop head decides
        return (n < 0 && (errno == EPIPE || errno == ECONNRESET)) ? io_status::closed : io_status::failed;
    }
    return io_status::done;
}

io_status byte_stream::receive_some(std::span<std::byte> into, deadline until, std::size_t& received) {
    received = 0;
    for (;;) {
        if (!bound_by(until)) return io_status::timed_out;
        const ssize_t n = ::recv(m_socket.get(), into.data(), into.size(), 0);
        if (n > 0) {
            received = static_cast<std::size_t>(n);
            return io_status::done;
        }
        if (n == 0) return io_status::closed;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return errno == ECONNRESET ? io_status::closed : io_status::failed;
    }
}

}  // namespace zvrpc
