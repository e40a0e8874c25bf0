// The byte stream to an endpoint, on a connected local socket: the few calls that differ by
// platform. Each blocks for at most the time left until its deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>

#include "wire/io_status.h"
#include "wire/unix/unique_fd.h"

namespace zvrpc {

class byte_stream {
public:
    enum class connect_status { connected, nobody_listens, timed_out, failed };

    // Connects to the socket at `path`, waiting at most `timeout` when the backlog is full.
    // On failure `error` holds the system's error number.
    static connect_status connect(const std::string& path, std::chrono::milliseconds timeout, byte_stream& into,
                                  int& error);

    // The uid of the process at the other end; false when the system cannot tell.
    bool peer_uid(unsigned& uid) const;

    // Sends every byte (never raises SIGPIPE). `closed` when the peer has gone; `sent` tells how
    // many bytes left before it stopped, so that a caller knows whether anything reached the peer.
    io_status send_all(std::span<const std::byte> bytes, deadline until, std::size_t& sent);

    // Receives at least one byte (at most `into.size()`) into `into`.
    io_status receive_some(std::span<std::byte> into, deadline until, std::size_t& received);

    explicit operator bool() const { return static_cast<bool>(m_socket); }

private:
    // Sets the socket's own time-outs to what is left until `until`, when that differs.
    bool bound_by(deadline until);

    unique_fd m_socket;
    std::chrono::milliseconds m_timeout{0};  // the socket's time-outs as set now
};

}  // namespace zvrpc
