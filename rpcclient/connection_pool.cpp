#include "connection_pool.h"

namespace zvrpc {

std::optional<endpoint_stream> connection_pool::take(const purpose& what, std::chrono::milliseconds fresh_for) {
    const steady::time_point now = steady::now();
    std::vector<kept> stale;  // closed after the lock is released
    std::optional<endpoint_stream> found;
    {
        const std::lock_guard lock(m_mutex);
        drop_inherited();
        for (std::size_t i = m_kept.size(); i-- > 0;) {
            kept& k = m_kept[i];
            if (now - k.last_used >= fresh_for) {
                stale.push_back(std::move(k));
                m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (k.what == what) {
                found = std::move(k.stream);
                m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    return found;
}

void connection_pool::give_back(purpose what, endpoint_stream stream) {
    std::optional<kept> dropped;
    const std::lock_guard lock(m_mutex);
    drop_inherited();
    if (m_kept.size() >= most_kept) {
        dropped = std::move(m_kept.front());
        m_kept.erase(m_kept.begin());
    }
    m_kept.push_back({std::move(what), std::move(stream), steady::now()});
}

void connection_pool::drop_inherited() {
    if (!m_inherited) return;
    m_kept.clear();  // closes this process's copies only; the parent's connections stay open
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
