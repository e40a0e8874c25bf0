// How a connection's receive buffer makes room for a frame: only as its bytes arrive, never for
// what its header claims, even when its user could hold the whole frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "leak_check.h"
#include "receive_room.h"
#include "wire/frame.h"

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

TEST(ReceiveRoom, AClaimGrowsOnlyWithWhatArrives) {
    connection_limits limits(bounds());
    peer holder, claimer;
    ASSERT_TRUE(limits.admit(holder));
    ASSERT_TRUE(limits.admit(claimer));
    receive_buffer held;
    ASSERT_TRUE(sysprops::make_receive_room(held, 200 * kib, holder, limits));
    held.room(200 * kib);

    receive_buffer in;
    const std::size_t frame = 600 * kib;  // which the user could hold whole
    ASSERT_TRUE(sysprops::make_receive_room(in, frame, claimer, limits));
    const std::size_t first_room = in.room(frame).size();
    EXPECT_EQ(in.capacity(), receive_buffer::first_capacity) << "a claim gets the first capacity";
    EXPECT_EQ(claimer.held_bytes, receive_buffer::first_capacity) << "and the limits count that";

    in.commit(first_room);
    ASSERT_TRUE(sysprops::make_receive_room(in, frame - in.size(), claimer, limits));
    in.room(frame - in.size());
    EXPECT_EQ(in.capacity(), 2 * receive_buffer::first_capacity) << "then it doubles with what came";
    EXPECT_EQ(claimer.held_bytes, 2 * receive_buffer::first_capacity);
    EXPECT_FALSE(holder.was_shut_down) << "within the bounds nobody is ended";
    limits.leave(holder);
    limits.leave(claimer);
}

TEST(ReceiveRoom, AnIncompleteHeaderGetsTheFirstCapacity) {
    connection_limits limits(bounds());
    peer c;
    ASSERT_TRUE(limits.admit(c));
    receive_buffer in;
    ASSERT_TRUE(sysprops::make_receive_room(in, zvrpc::frame_header_size, c, limits));
    in.room(zvrpc::frame_header_size);
    EXPECT_EQ(in.capacity(), receive_buffer::first_capacity);
    limits.leave(c);
}

class ReceiveStorage : public test_support::LeakCheckedTest {};

TEST_F(ReceiveStorage, StorageLentToABufferLeavesWhatTheLimitsCountAsItWas) {
    connection_limits limits(bounds());
    peer c;
    ASSERT_TRUE(limits.admit(c));
    receive_buffer in;
    ASSERT_TRUE(sysprops::make_receive_room(in, 600 * kib, c, limits));
    auto room = in.room(600 * kib);
    for (std::size_t i = 0; i < room.size(); ++i) room[i] = std::byte(i % 251);
    in.commit(room.size());

    zvrpc::receive_storage spare{std::make_unique<std::byte[]>(800 * kib), 800 * kib};
    const std::byte* const lent = spare.bytes.get();
    in.grow_into(std::move(spare));
    EXPECT_EQ(in.bytes().data(), lent) << "the buffer moved into the storage lent to it";
    EXPECT_EQ(in.storage_size(), 800 * kib);
    EXPECT_EQ(in.capacity(), receive_buffer::first_capacity) << "but may hold no more than before";
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(in.bytes()[i], std::byte(i % 251)) << "the bytes held went with it, at " << i;
    }

    // It grows as before, counted as before, within the lent storage.
    while (in.size() < 600 * kib) {
        ASSERT_TRUE(sysprops::make_receive_room(in, 600 * kib - in.size(), c, limits));
        room = in.room(600 * kib - in.size());
        EXPECT_EQ(room.size(), in.capacity() - in.size()) << "a receive fills the capacity only";
        EXPECT_EQ(c.held_bytes, in.capacity());
        in.commit(std::min(room.size(), 600 * kib - in.size()));
    }
    EXPECT_EQ(in.bytes().data(), lent) << "and needed no storage of its own";

    const zvrpc::receive_storage back = in.release();
    EXPECT_EQ(back.bytes.get(), lent);
    EXPECT_EQ(in.capacity(), 0u);
    EXPECT_EQ(in.storage_size(), 0u);
    limits.leave(c);
}

}  // namespace
