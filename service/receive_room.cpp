#include "receive_room.h"

namespace sysprops {

bool make_receive_room(zvrpc::receive_buffer& in, std::size_t wanted, limited_connection& c,
                       connection_limits& limits) {
    const std::size_t capacity = in.capacity_for(wanted);
    return capacity == in.capacity() || limits.hold(c, capacity);
}

}  // namespace sysprops
