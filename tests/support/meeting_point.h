// Where a number of threads wait for one another, again and again: the last to arrive runs
// `then` before any of them goes on. Written with a mutex and a condition variable, not with
// std::barrier or std::latch: without a futex (mingw-w64's GCC 12 runtime) their atomic wait
// checks the value before it takes the lock that the waking side never takes, so a wake-up
// that falls in between is lost and the thread waits for ever.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace test_support {

class meeting_point {
public:
    explicit meeting_point(int parties, std::function<void()> then = {})
        : m_parties(parties), m_then(std::move(then)) {}
    meeting_point(const meeting_point&) = delete;
    meeting_point& operator=(const meeting_point&) = delete;

    void arrive_and_wait() {
        std::unique_lock lock(m_mutex);
        const std::uint64_t meeting = m_meeting;
        if (++m_arrived < m_parties) {
            m_ended.wait(lock, [&] { return m_meeting != meeting; });
            return;
        }
        if (m_then) m_then();
        m_arrived = 0;
        ++m_meeting;
        m_ended.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    const int m_parties;
    int m_arrived = 0;
    std::uint64_t m_meeting = 0;  // how many meetings have ended
    std::function<void()> m_then;
};

}  // namespace test_support
