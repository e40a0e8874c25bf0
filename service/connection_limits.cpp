#include "connection_limits.h"

#include <algorithm>
#include <utility>

namespace sysprops {
namespace {

std::int64_t progress_of(const limited_connection& c) { return c.last_progress.load(std::memory_order_relaxed); }

}  // namespace

bool connection_limits::admit(limited_connection& c) {
    const std::lock_guard lock(m_mutex);
    if (const auto own = m_users.find(c.user);
        own != m_users.end() && own->second.connections.size() >= m_bounds.connections_per_user) {
        limited_connection* victim = stuck_longest(own->second);
        if (!victim) return false;
        end(*victim);  // may erase the user's entry
    }
    while (m_connections >= m_bounds.connections) {
        // The user with the most connections gives one up, so that no user makes room at the
        // cost of another who has fewer.
        const user* most = nullptr;
        for (const auto& [key, u] : m_users) {
            if (!most || u.connections.size() > most->connections.size()) most = &u;
        }
        limited_connection* victim = most ? stuck_longest(*most) : nullptr;
        if (!victim) return false;
        end(*victim);
    }
    user& own = m_users[c.user];
    c.slot = own.connections.size();
    own.connections.push_back(&c);
    ++m_connections;
    return true;
}

void connection_limits::leave(limited_connection& c) {
    const std::lock_guard lock(m_mutex);
    // A victim of end() has already been taken out; removing it again would count it off twice.
    if (!c.ended.load(std::memory_order_relaxed)) remove(c);
}

bool connection_limits::hold(limited_connection& c, std::size_t bytes) {
    const std::lock_guard lock(m_mutex);
    // Counted out already: it reads no more than had arrived when it was ended, which the
    // system holds for it anyway, to answer a command that came in time.
    if (c.ended.load(std::memory_order_relaxed)) return true;
    user& own = m_users[c.user];
    const std::size_t more = bytes > c.held_bytes ? bytes - c.held_bytes : 0;
    while (own.bytes + more > m_bounds.bytes_per_user) {
        limited_connection* victim = stuck_longest_holder(own, c);
        if (!victim) return false;
        end(*victim);
    }
    while (m_bytes + more > m_bounds.bytes) {
        // The user holding the most gives up bytes first, as with connections.
        const user* most = nullptr;
        for (const auto& [key, u] : m_users) {
            if (!most || u.bytes > most->bytes) most = &u;
        }
        limited_connection* victim = most ? stuck_longest_holder(*most, c) : nullptr;
        if (!victim) return false;
        end(*victim);
    }
    own.bytes = own.bytes - c.held_bytes + bytes;
    m_bytes = m_bytes - c.held_bytes + bytes;
    c.held_bytes = bytes;
    return true;
}

std::size_t connection_limits::connections() const {
    const std::lock_guard lock(m_mutex);
    return m_connections;
}

void connection_limits::end(limited_connection& c) {
    // Removal comes first and lowers the totals that the loops above test again; `ended` then
    // makes a later leave() or hold() turn away.
    remove(c);
    c.ended.store(true, std::memory_order_relaxed);
    c.shut_down();
}

void connection_limits::remove(limited_connection& c) {
    const auto found = m_users.find(c.user);
    if (found == m_users.end()) return;
    user& own = found->second;
    // The last connection takes the freed slot, which avoids shifting the rest. Taking A out of
    // [A, B, C] gives [C, B] with C's slot 0; when `c` is itself last, the assignments change
    // nothing.
    limited_connection* last = own.connections.back();
    own.connections[c.slot] = last;
    last->slot = c.slot;
    own.connections.pop_back();
    own.bytes -= c.held_bytes;
    m_bytes -= c.held_bytes;
    c.held_bytes = 0;
    --m_connections;
    if (own.connections.empty()) m_users.erase(found);
}

limited_connection* connection_limits::stuck_longest(const user& u) const {
    return stuck_longest_of(u, [](const limited_connection&) { return true; });
}

limited_connection* connection_limits::stuck_longest_holder(const user& u, const limited_connection& except) const {
    return stuck_longest_of(u, [&](const limited_connection& c) { return &c != &except && c.held_bytes != 0; });
}

template <typename Eligible>
limited_connection* connection_limits::stuck_longest_of(const user& u, Eligible eligible) {
    // Sorted by a copy of each one's progress: their owners move it on meanwhile.
    std::vector<std::pair<std::int64_t, limited_connection*>> oldest_first;
    oldest_first.reserve(u.connections.size());
    for (limited_connection* c : u.connections) {
        if (eligible(*c)) oldest_first.emplace_back(progress_of(*c), c);
    }
    std::sort(oldest_first.begin(), oldest_first.end());
    // Bytes waiting unread on a connection that owes no answer are progress its owner has not
    // seen yet (a command, maybe larger than the system holds, on its way), so such go after
    // the others; a connection whose command the service holds goes last.
    limited_connection* sending = nullptr;
    limited_connection* owed = nullptr;
    for (const auto& [progress, c] : oldest_first) {
        if (c->owed.load(std::memory_order_relaxed)) {
            if (!owed) owed = c;
        } else if (!c->busy.load(std::memory_order_relaxed) && c->has_unread_bytes()) {
            if (!sending) sending = c;
        } else {
            return c;
        }
    }
    return sending ? sending : owed;
}

}  // namespace sysprops
