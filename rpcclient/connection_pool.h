// The connections of this process: at most `most_open` open at a time (in use or kept for the
// next calls), taken from and given back to under a short lock, so that no connection is bound
// to a thread that may end. A call that finds every one in use waits, in turn, until one comes
// back or is closed, bounded by its deadline, rather than opening more than the service lets one
// user hold: the service keeps 256 connections per user, and ending one of them to make room for
// another of the same process only moves the failure.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "transport.h"

namespace zvrpc {

class connection_pool {
public:
    using steady = std::chrono::steady_clock;

    // What a connection was made for (transport_types.h): a connection checked against one
    // expected account never serves a caller who expects another.
    using purpose = connection_purpose;

    // Open connections of one process: a quarter of what the service lets one user hold, so
    // that a few processes of a user fit beside each other.
    static constexpr std::size_t most_open = 64;
    // Of which kept unused for the next calls at most.
    static constexpr std::size_t most_kept = 32;

    // One of the process's open connections, held by one call: the stream (kept from an earlier
    // call, or empty until the call connects), and the right to have it open. Gone without
    // being given back, it closes the stream and lets the next waiting call connect.
    class lease {
    public:
        lease(lease&& other) noexcept;
        lease& operator=(lease&&) = delete;
        ~lease();

        std::optional<endpoint_stream> stream;
        // Whether the stream was kept from an earlier call (when the call began).
        bool kept() const { return m_kept; }

    private:
        friend class connection_pool;
        lease(connection_pool& pool, std::uint64_t generation, std::optional<endpoint_stream> kept_stream,
              std::optional<purpose> kept_for = std::nullopt);

        connection_pool* m_pool;
        std::optional<purpose> m_kept_for;  // what the kept stream was made for, kept again with it
        std::uint64_t m_generation;         // of the process it was taken in (see fork)
        bool m_kept;
    };

    // A connection for `what`: the most recently used one kept for it when it was used less than
    // `fresh_for` ago (staler ones are closed on the way), else the right to open one; nullopt
    // when neither came by `until`.
    std::optional<lease> take(const purpose& what, std::chrono::milliseconds fresh_for, deadline until);
    // Keeps the lease's stream for the next call for `what`, or hands it to one waiting.
    void give_back(const purpose& what, lease held);

    // The pool of this process.
    static connection_pool& process_pool();

private:
    struct kept {
        purpose what;
        endpoint_stream stream;
        steady::time_point last_used;
    };
    // A call waiting in turn; it lives on that call's stack and is answered under the lock.
    struct waiter {
        const purpose* what = nullptr;
        bool answered = false;
        std::optional<endpoint_stream> stream;  // handed over; empty: the right to open one
        std::condition_variable woken;
    };

    // A lease ended without its stream being kept: its right goes to the first waiting call,
    // or back to the pool.
    void release(std::uint64_t generation);
    void answer(waiter& w, std::optional<endpoint_stream> stream);
    // A child process (where the platform forks) inherits copies of its parent's connections,
    // on which both would talk at once, and the parent's counts and waiting calls: the child
    // drops them before its first call.
    void drop_inherited();

    std::mutex m_mutex;
    std::vector<kept> m_kept;       // least recently used first
    std::deque<waiter*> m_waiting;  // first come, first answered
    std::size_t m_open = 0;         // leases out and connections kept
    std::uint64_t m_generation = 0;
    bool m_inherited = false;  // set in a child process at fork
};

}  // namespace zvrpc
