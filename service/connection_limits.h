// What the peers together may hold of the service: connections per user and in all, and the
// bytes of frames not yet complete. A new connection is never turned away for want of room while
// another holds nothing in progress: the least recently active one of the same user (or, when
// the service is full, of the user with the most connections) is ended instead, so that idle or
// trickling connections cannot keep a caller out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace sysprops {

struct connection_bounds {
    std::size_t connections = 1024;
    std::size_t connections_per_user = 256;
    std::size_t bytes = 256u << 20;           // received and not yet handled, all peers
    std::size_t bytes_per_user = 48u << 20;   // room for one largest frame, and growth
};

// How long a connection may hold the service without progress. A frame (from its first byte)
// must be complete, and an answer taken, within the frame limit: sending a byte now and then does
// not extend it. A connection without a command in progress ends after the idle limit.
struct connection_times {
    std::chrono::milliseconds idle_limit{10000};
    std::chrono::milliseconds frame_limit{10000};
};

// Whom the limits count a connection for: the uid on Linux, a number per account on Windows.
using user_key = std::uint32_t;

// A connection as the limits see it; its owner (one worker or thread) does its I/O.
struct limited_connection {
    limited_connection() = default;
    limited_connection(const limited_connection&) = delete;
    limited_connection& operator=(const limited_connection&) = delete;

    // Makes its owner see the end soon, closing nothing: the handle stays open until the owner
    // has counted it out (leave), so that this never reaches a reused one. Called under the
    // limits' lock.
    virtual void shut_down() noexcept = 0;
    // Whether bytes arrived that its owner has not read yet.
    virtual bool has_unread_bytes() const noexcept = 0;

    user_key user = 0;
    // Steady-clock nanoseconds of the last byte received; the least recent goes first.
    std::atomic<std::int64_t> last_active{0};
    // True while a command of it is being handled: never ended for room then.
    std::atomic<bool> busy{false};
    // Set once the limits ended it (shut down, not yet closed by its owner).
    std::atomic<bool> ended{false};

    // Kept by connection_limits under its lock.
    std::size_t held_bytes = 0;
    std::size_t slot = 0;

protected:
    ~limited_connection() = default;
};

class connection_limits {
public:
    explicit connection_limits(connection_bounds bounds) : m_bounds(bounds) {}

    // Counts `c` in, ending others to make room. False when no room can be made (every other
    // connection of the user is busy): the caller closes `c` at once.
    bool admit(limited_connection& c);
    // Counts `c` out; its owner closes the descriptor afterwards.
    void leave(limited_connection& c);
    // Lets `c` hold `bytes` (its buffer's new capacity), ending larger holders when the bounds
    // are reached. False when `c` itself is the largest: the caller ends it.
    bool hold(limited_connection& c, std::size_t bytes);

    std::size_t connections() const;

private:
    struct user {
        std::vector<limited_connection*> connections;
        std::size_t bytes = 0;
    };

    // Shuts `c` down so that its owner sees the end and closes it; counts it out now.
    void end(limited_connection& c);
    void remove(limited_connection& c);
    limited_connection* least_recently_active(const user& u, const limited_connection* except) const;
    limited_connection* largest_holder(const std::vector<limited_connection*>& among,
                                       const limited_connection* except) const;

    const connection_bounds m_bounds;
    mutable std::mutex m_mutex;
    std::map<user_key, user> m_users;
    std::size_t m_connections = 0;
    std::size_t m_bytes = 0;
};

}  // namespace sysprops
