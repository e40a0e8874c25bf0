// Room in a connection's receive buffer for the frame in progress, as the limits let its peer
// hold it: the buffer grows with what arrives (doubling), never to what a header merely claims.
// Not sized from the header at once either, even within what the user may hold: claims would
// then fill the user's bound before their bytes come, and a steady sender of the same user
// would be ended for room.
#pragma once

#include <cstddef>

#include "connection_limits.h"
#include "wire/receive_buffer.h"

namespace sysprops {

// `wanted`: the bytes the frame still needs (at least 1). False when the limits refuse: the peer
// holds as much as the service lets it, and its connection ends.
bool make_receive_room(zvrpc::receive_buffer& in, std::size_t wanted, limited_connection& c, connection_limits& limits);

}  // namespace sysprops
