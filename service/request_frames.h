// How a connection's received bytes are read as request frames, one after another: what the
// frame in progress still needs, and the request of a frame that is whole.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "wire/frame.h"

namespace sysprops {

// The bytes that the frame at the start of `held` still needs, or 1 once it is whole (room to
// read what follows it); nullopt when its header is not a request's, and the connection ends
// without an answer.
std::optional<std::size_t> bytes_wanted(std::span<const std::byte> held);

// The frame at the start of what a connection received.
struct held_request {
    std::size_t frame_size = 0;
    // Its texts where they lie in the bytes (read there, before the frame goes); nullopt when it
    // is no request or its lengths do not add up, and the connection ends without an answer.
    std::optional<zvrpc::request_view> request;
};

// Nullopt while the frame at the start of `held` is not whole (and its header, if there, is a
// request's).
std::optional<held_request> next_request(std::span<const std::byte> held);

}  // namespace sysprops
