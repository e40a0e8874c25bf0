/*
 * Keeps the number of connections and the bytes they hold within bounds, per user and in total, by
 * ending existing connections to make room. The mutex guards the user table and the totals, and
 * the private helpers expect it to be held already. A connection enters through admit(), states
 * its bytes through hold(), and is taken out by leave() or, when chosen as a victim, by end().
 */
#include "connection_limits.h"

#include <algorithm>

namespace sysprops {

bool connection_limits::admit(limited_connection& c) {
    const std::lock_guard lock(m_mutex);
    if (const auto own = m_users.find(c.user);
        own != m_users.end() && own->second.connections.size() >= m_bounds.connections_per_user) {
        limited_connection* victim = least_recently_active(own->second, nullptr);
        if (!victim) return false;
        end(*victim);  // may erase the user's entry
    }
    while (m_connections >= m_bounds.connections) {
        // The user with the most connections gives one up.
        const user* most = nullptr;
        for (const auto& [key, u] : m_users) {
            if (!most || u.connections.size() > most->connections.size()) most = &u;
        }
        limited_connection* victim = most ? least_recently_active(*most, nullptr) : nullptr;
        if (!victim) return false;
        end(*victim);
    }
    // Looked up only now: ending victims may have erased this user's entry, and a reference taken
    // earlier would dangle.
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
    if (c.ended.load(std::memory_order_relaxed)) return false;
    user& own = m_users[c.user];
    // Only growth needs room. With a user bound of 1000, 900 in use and this connection going from
    // 100 to 300, `more` is 200; ending a holder of 500 leaves 400, and the user's total becomes
    // 400 - 100 + 300 = 600.
    const std::size_t more = bytes > c.held_bytes ? bytes - c.held_bytes : 0;
    while (own.bytes + more > m_bounds.bytes_per_user) {
        limited_connection* victim = largest_holder(own.connections, &c);
        // Only a connection that holds more than this one is ended for it; otherwise the request
        // is refused and the old holding stays counted.
        if (!victim || victim->held_bytes <= c.held_bytes) return false;
        end(*victim);
    }
    while (m_bytes + more > m_bounds.bytes) {
        limited_connection* victim = nullptr;
        for (auto& [key, u] : m_users) {
            limited_connection* candidate = largest_holder(u.connections, &c);
            if (candidate && (!victim || candidate->held_bytes > victim->held_bytes)) victim = candidate;
        }
        if (!victim || victim->held_bytes <= c.held_bytes) return false;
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

limited_connection* connection_limits::least_recently_active(const user& u, const limited_connection* except) const {
    // A connection with unread bytes may carry a command that its client just sent; ending it
    // would lose that command, so such ones go last (a few are looked at, not all).
    std::vector<limited_connection*> passed;
    for (int attempt = 0; attempt < 4; ++attempt) {
        limited_connection* found = nullptr;
        std::int64_t oldest = 0;
        for (limited_connection* c : u.connections) {
            // Busy connections are not candidates, so a user whose connections are all busy yields
            // null and admit() refuses the newcomer.
            if (c == except || c->busy.load(std::memory_order_relaxed)) continue;
            if (std::find(passed.begin(), passed.end(), c) != passed.end()) continue;
            const std::int64_t active = c->last_active.load(std::memory_order_relaxed);
            if (!found || active < oldest) {
                found = c;
                oldest = active;
            }
        }
        if (!found || !found->has_unread_bytes()) return found;
        passed.push_back(found);
    }
    return passed.empty() ? nullptr : passed.front();
}

limited_connection* connection_limits::largest_holder(const std::vector<limited_connection*>& among,
                                                      const limited_connection* except) const {
    limited_connection* found = nullptr;
    for (limited_connection* c : among) {
        // On a tie the first one found stays; the result is null when `except` is the only
        // connection.
        if (c != except && (!found || c->held_bytes > found->held_bytes)) found = c;
    }
    return found;
}

}  // namespace sysprops
