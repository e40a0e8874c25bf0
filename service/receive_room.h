// Room in a connection's receive buffer for the frame in progress, as the limits let its peer
// hold it. A frame whose whole size its user may hold (without ending anyone) gets a buffer of
// that size at once, so that a large frame is never copied to grow; else the buffer grows with
// what arrives (doubling), never to what a header merely claims.
#pragma once

#include <cstddef>

#include "connection_limits.h"
#include "protocol/receive_buffer.h"

namespace sysprops {

// `wanted`: the bytes the frame still needs (at least 1); `frame_size`: the whole frame's, header
// included, or 0 while its header is incomplete. False when the limits refuse: the peer holds as
// much as the service lets it, and its connection ends.
bool make_receive_room(zvrpc::receive_buffer& in, std::size_t wanted, std::size_t frame_size, limited_connection& c,
                       connection_limits& limits);

}  // namespace sysprops
