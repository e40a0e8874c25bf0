// How a connection's receive buffer makes room for a frame: all at once when its user may hold
// the whole frame without anyone being ended, else only as its bytes arrive.
#include <gtest/gtest.h>

#include "protocol/frame.h"
#include "receive_room.h"

namespace {

using sysprops::connection_bounds;
using sysprops::connection_limits;
using zvrpc::receive_buffer;

constexpr std::size_t kib = 1024;

struct peer final : sysprops::limited_connection {
    void shut_down() noexcept override { was_shut_down = true; }
    bool was_shut_down = false;
};

connection_bounds bounds() {
    connection_bounds b;
    b.bytes_per_user = 1024 * kib;
    b.bytes = 1536 * kib;
    return b;
}

TEST(ReceiveRoom, AFrameItsUserMayHoldGetsItsWholeSizeAtOnce) {
    connection_limits limits(bounds());
    peer c;
    ASSERT_TRUE(limits.admit(c));
    receive_buffer in;
    const std::size_t frame = 700 * kib;
    ASSERT_TRUE(sysprops::make_receive_room(in, frame, frame, c, limits));
    EXPECT_EQ(in.capacity(), frame) << "one buffer for the whole frame, never grown again";
    EXPECT_EQ(c.held_bytes, frame) << "and the limits count all of it";
    EXPECT_EQ(in.room(frame).size(), frame);
    limits.leave(c);
}

TEST(ReceiveRoom, AClaimBeyondWhatItsUserMayHoldGrowsOnlyWithWhatArrives) {
    connection_limits limits(bounds());
    peer holder, claimer;
    ASSERT_TRUE(limits.admit(holder));
    ASSERT_TRUE(limits.admit(claimer));
    receive_buffer held;
    ASSERT_TRUE(sysprops::make_receive_room(held, 600 * kib, 600 * kib, holder, limits));

    receive_buffer in;
    const std::size_t frame = 600 * kib;  // with the holder's, more than the user may hold
    ASSERT_TRUE(sysprops::make_receive_room(in, frame, frame, claimer, limits));
    const std::size_t first_room = in.room(frame).size();
    EXPECT_EQ(in.capacity(), receive_buffer::first_capacity) << "a mere claim gets the first capacity";
    EXPECT_EQ(claimer.held_bytes, receive_buffer::first_capacity);
    EXPECT_FALSE(holder.was_shut_down) << "reserving for a claim ends nobody";

    in.commit(first_room);
    ASSERT_TRUE(sysprops::make_receive_room(in, frame - in.size(), frame, claimer, limits));
    in.room(frame - in.size());
    EXPECT_EQ(in.capacity(), 2 * receive_buffer::first_capacity) << "then it doubles with what came";
    EXPECT_EQ(claimer.held_bytes, 2 * receive_buffer::first_capacity);
    limits.leave(holder);
    limits.leave(claimer);
}

TEST(ReceiveRoom, AnIncompleteHeaderGetsTheFirstCapacity) {
    connection_limits limits(bounds());
    peer c;
    ASSERT_TRUE(limits.admit(c));
    receive_buffer in;
    ASSERT_TRUE(sysprops::make_receive_room(in, zvrpc::frame_header_size, 0, c, limits));
    in.room(zvrpc::frame_header_size);
    EXPECT_EQ(in.capacity(), receive_buffer::first_capacity);
    limits.leave(c);
}

}  // namespace
