#include "stream_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace zvrpc {
namespace {

// Waits until the socket is ready for `events` or the deadline passes.
io_status wait_for(int fd, short events, deadline until) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() < 0) return io_status::timed_out;
        pollfd p{fd, events, 0};
        // Round up so that a wait never ends just before its deadline.
        const int rc = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
        if (rc > 0) return io_status::done;  // errors and hang-ups surface in the next send or recv
        if (rc == 0) continue;               // the loop head decides whether time is up
        if (errno != EINTR) return io_status::failed;
    }
}

}  // namespace

io_status send_all(int fd, const std::vector<std::byte>& bytes, deadline until) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const io_status s = wait_for(fd, POLLOUT, until); s != io_status::done) return s;
            continue;
        }
        return (n < 0 && (errno == EPIPE || errno == ECONNRESET)) ? io_status::closed : io_status::failed;
    }
    return io_status::done;
}

io_status receive_exact(int fd, std::byte* into, std::size_t size, deadline until) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, into + got, size - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return io_status::closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (const io_status s = wait_for(fd, POLLIN, until); s != io_status::done) return s;
            continue;
        }
        return errno == ECONNRESET ? io_status::closed : io_status::failed;
    }
    return io_status::done;
}

received_frame receive_frame(int fd, frame_kind expected, deadline until) {
    std::byte header[frame_header_size];
    if (const io_status s = receive_exact(fd, header, sizeof header, until); s != io_status::done) return {s, {}};
    const std::optional<frame_header> decoded = decode_header(header);
    if (!decoded || decoded->kind != expected) return {io_status::failed, {}};
    std::vector<std::byte> payload(decoded->payload_size);
    const io_status s = receive_exact(fd, payload.data(), payload.size(), until);
    return {s, s == io_status::done ? std::move(payload) : std::vector<std::byte>{}};
}

}  // namespace zvrpc
