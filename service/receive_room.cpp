#include "receive_room.h"

namespace sysprops {

bool make_receive_room(zvrpc::receive_buffer& in, std::size_t wanted, std::size_t frame_size, limited_connection& c,
                       connection_limits& limits) {
    if (frame_size > in.capacity() && limits.hold_if_room(c, frame_size)) {
        in.reserve(frame_size);
        return true;
    }
    const std::size_t capacity = in.capacity_for(wanted);
    return capacity == in.capacity() || limits.hold(c, capacity);
}

}  // namespace sysprops
