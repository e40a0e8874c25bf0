// Whole-buffer sends and receives on a stream socket, bounded by a deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "frame.h"

namespace zvrpc {

using deadline = std::chrono::steady_clock::time_point;

enum class io_status { done, closed, timed_out, failed };

// Sends every byte (never raises SIGPIPE). `closed` when the peer has gone.
io_status send_all(int fd, const std::vector<std::byte>& bytes, deadline until);

// Receives exactly `size` bytes. `closed` when the peer closed before all of them came.
io_status receive_exact(int fd, std::byte* into, std::size_t size, deadline until);

// One frame: header and payload. A header that is not ours, or of another kind than `expected`,
// gives `failed` and leaves the payload unread.
struct received_frame {
    io_status status;
    std::vector<std::byte> payload;
};
received_frame receive_frame(int fd, frame_kind expected, deadline until);

}  // namespace zvrpc
