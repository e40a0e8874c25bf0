#include "connection_pool.h"

#include <algorithm>
#include <utility>

namespace zvrpc {
namespace {

// A waiting call looks again this often even unwoken: after a fork, the child's condition
// variables may carry the state of the parent's waiting threads.
constexpr std::chrono::milliseconds recheck_interval{50};

}  // namespace

connection_pool::lease::lease(connection_pool& pool, std::uint64_t generation,
                              std::optional<endpoint_stream> kept_stream, std::optional<purpose> kept_for)
    : stream(std::move(kept_stream)),
      m_pool(&pool),
      m_kept_for(std::move(kept_for)),
      m_generation(generation),
      m_kept(stream.has_value()) {}

connection_pool::lease::lease(lease&& other) noexcept
    : stream(std::move(other.stream)),
      m_pool(std::exchange(other.m_pool, nullptr)),
      m_kept_for(std::move(other.m_kept_for)),
      m_generation(other.m_generation),
      m_kept(other.m_kept) {}

connection_pool::lease::~lease() {
    if (!m_pool) return;
    stream.reset();  // closed before the right to open another goes on
    m_pool->release(m_generation);
}

std::optional<connection_pool::lease> connection_pool::take(const purpose& what, std::chrono::milliseconds fresh_for,
                                                            deadline until) {
    const steady::time_point now = steady::now();
    std::vector<kept> closing;  // closed after the lock is released
    std::unique_lock lock(m_mutex);
    drop_inherited();
    std::optional<endpoint_stream> found;
    std::optional<purpose> found_for;
    for (std::size_t i = m_kept.size(); i-- > 0;) {
        kept& k = m_kept[i];
        if (now - k.last_used >= fresh_for) {
            closing.push_back(std::move(k));
            m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
            --m_open;
            continue;
        }
        if (k.what == what) {
            found = std::move(k.stream);
            found_for = std::move(k.what);
            m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (found) return lease(*this, m_generation, std::move(found), std::move(found_for));
    if (m_open < most_open) {
        ++m_open;
        return lease(*this, m_generation, std::nullopt);
    }
    if (!m_kept.empty()) {
        // Every connection is open, some kept for another purpose: the least recent makes room.
        closing.push_back(std::move(m_kept.front()));
        m_kept.erase(m_kept.begin());
        return lease(*this, m_generation, std::nullopt);
    }
    waiter me;
    me.what = &what;
    m_waiting.push_back(&me);
    while (!me.answered) {
        const steady::time_point at = steady::now();
        if (at >= until) {
            m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &me));
            return std::nullopt;
        }
        me.woken.wait_until(lock, std::min<steady::time_point>(until, at + recheck_interval));
    }
    return lease(*this, m_generation, std::move(me.stream));
}

void connection_pool::give_back(const purpose& what, lease held) {
    if (!held.m_pool || !held.stream) return;  // nothing to keep: the lease's end releases its right
    // The record it was kept under serves again, so that keeping it copies nothing.
    purpose kept_for = held.m_kept_for && *held.m_kept_for == what ? std::move(*held.m_kept_for) : what;
    const steady::time_point now = steady::now();
    std::optional<endpoint_stream> closing;  // closed after the lock is released
    const std::lock_guard lock(m_mutex);
    drop_inherited();
    held.m_pool = nullptr;  // its right goes on with the stream
    if (held.m_generation != m_generation) {
        closing = std::move(held.stream);  // taken before a fork: the right was the parent's
        return;
    }
    // A call waiting for the same purpose goes on with it at once.
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (*(*it)->what == what) {
            waiter& w = **it;
            m_waiting.erase(it);
            answer(w, std::move(held.stream));
            return;
        }
    }
    if (!m_waiting.empty()) {
        // Only calls for another purpose wait: this one closes so that the first can connect.
        closing = std::move(held.stream);
        waiter& w = *m_waiting.front();
        m_waiting.pop_front();
        answer(w, std::nullopt);
        return;
    }
    if (m_kept.size() >= most_kept) {
        closing = std::move(m_kept.front().stream);
        m_kept.erase(m_kept.begin());
        --m_open;
    }
    m_kept.push_back({std::move(kept_for), std::move(*held.stream), now});
}

void connection_pool::release(std::uint64_t generation) {
    const std::lock_guard lock(m_mutex);
    drop_inherited();
    if (generation != m_generation) return;
    if (m_waiting.empty()) {
        --m_open;
        return;
    }
    waiter& w = *m_waiting.front();
    m_waiting.pop_front();
    answer(w, std::nullopt);
}

void connection_pool::answer(waiter& w, std::optional<endpoint_stream> stream) {
    w.stream = std::move(stream);
    w.answered = true;
    w.woken.notify_one();
}

void connection_pool::drop_inherited() {
    if (!m_inherited) return;
    m_kept.clear();     // closes this process's copies only; the parent's connections stay open
    m_waiting.clear();  // the parent's calls, whose threads the child does not have
    m_open = 0;
    ++m_generation;
    m_inherited = false;
}

connection_pool& connection_pool::process_pool() {
    // Never destroyed: a call on another thread during exit still finds it; the system closes
    // the connections.
    static connection_pool* const pool = [] {
        auto* made = new connection_pool;
        // The lock is held across fork, so that the child's copy of it is free and its list whole.
        guard_against_fork([] { process_pool().m_mutex.lock(); }, [] { process_pool().m_mutex.unlock(); },
                           [] {
                               connection_pool& child = process_pool();
                               child.m_inherited = true;
                               child.m_mutex.unlock();
                           });
        return made;
    }();
    return *pool;
}

}  // namespace zvrpc
