// What the peers together may hold of the service: connections per user and in all, and the
// bytes of frames not yet complete. When a bound is reached, the connection stuck longest is
// ended to make room, whatever it is doing: a peer that stops reading its answers or stops in the
// middle of a frame cannot keep out a caller that talks, not even one of its own user.
//
// Stuck: the time since a connection last made progress, that is since a byte of it was last
// received or sent (or, before either, since it was accepted). The service's own waits are no
// fault of the peer: the clock starts again when an answer is ready and when its sending begins,
// and a connection whose command the service holds unanswered goes only when no other can. Bytes
// that wait unread are progress not yet seen: such a connection goes after the others. The
// connection whose last progress lies furthest back is the one stuck longest.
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
    std::size_t bytes = 256u << 20;          // received and not yet handled, all peers
    std::size_t bytes_per_user = 48u << 20;  // room for one largest frame, and growth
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
    // has counted it out (leave), so that this never reaches a reused one. A command that had
    // arrived whole when it is ended is still answered, when the answer goes at once, so that
    // ending a connection never loses a command that its client sent in time. Called under the
    // limits' lock.
    virtual void shut_down() noexcept = 0;
    // Whether bytes arrived that its owner has not read yet (false where it cannot tell).
    virtual bool has_unread_bytes() const noexcept { return false; }

    // Steady-clock nanoseconds of its last progress (see above); set by its owner.
    void made_progress(std::chrono::steady_clock::time_point when) noexcept {
        last_progress.store(std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count(),
                            std::memory_order_relaxed);
    }

    user_key user = 0;
    std::atomic<std::int64_t> last_progress{0};
    // True while a command of it is being handled or its answer is on the way: bytes that wait
    // unread then are the peer's next command, sent without taking the answer.
    std::atomic<bool> busy{false};
    // True while its owner holds a whole command of it and has not yet begun to send the
    // answer: the service's own wait, so it goes last.
    std::atomic<bool> owed{false};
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

    // Counts `c` in, ending the connections stuck longest to make room: of its own user when
    // that user has all it may have, else of the user with the most. False only when there is
    // nobody to end: the caller closes `c` at once.
    bool admit(limited_connection& c);
    // Counts `c` out; its owner closes the descriptor afterwards.
    void leave(limited_connection& c);
    // Lets `c` hold `bytes` (its buffer's new capacity). `c` is receiving, so it is making
    // progress now: when a bound is reached, the other holders stuck longest are ended (of its
    // own user for the user's bound, of the user holding the most for the service's); false
    // only when no other holder is left to end: the caller ends `c`. Always true for a
    // connection ended already (see shut_down).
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
    limited_connection* stuck_longest(const user& u) const;
    limited_connection* stuck_longest_holder(const user& u, const limited_connection& except) const;
    template <typename Eligible>
    static limited_connection* stuck_longest_of(const user& u, Eligible eligible);

    const connection_bounds m_bounds;
    mutable std::mutex m_mutex;
    std::map<user_key, user> m_users;
    std::size_t m_connections = 0;
    std::size_t m_bytes = 0;
};

}  // namespace sysprops
