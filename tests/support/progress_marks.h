// What each thread of a test is doing, kept where a watchdog can read it while the thread is
// stuck: a fixed table of marks, each field written by one atomic store and read without a lock,
// so that reading never waits for a thread that may hold anything.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace test_support {

struct progress_entry {
    std::atomic<bool> taken{false};
    std::atomic<const char*> who{nullptr};
    std::atomic<int> index{-1};
    std::atomic<std::uint32_t> thread{0};  // the system's id of the thread that wrote the step
    std::atomic<const char*> step{nullptr};
    std::atomic<const char*> detail{nullptr};
    std::atomic<std::int64_t> count{-1};
};

inline constexpr std::size_t progress_entry_count = 64;
inline progress_entry progress_entries[progress_entry_count];

inline std::uint32_t this_thread_number() noexcept {
#if defined(_WIN32)
    return static_cast<std::uint32_t>(GetCurrentThreadId());
#else
    return static_cast<std::uint32_t>(gettid());
#endif
}

// One entry of the table for as long as it lives, named by `who` and `index` ("caller", 3).
// at() says what the thread does now; any thread may write it (a barrier's completion runs on
// whichever thread arrives last), and the entry records which one did. The texts must outlive
// the mark: string literals, or names from a static table. With every entry taken, a mark
// records nothing.
class progress_mark {
public:
    explicit progress_mark(const char* who, int index = -1) noexcept {
        for (progress_entry& entry : progress_entries) {
            bool free = false;
            if (!entry.taken.compare_exchange_strong(free, true, std::memory_order_acq_rel)) continue;
            entry.who.store(who, std::memory_order_release);
            entry.index.store(index, std::memory_order_release);
            m_entry = &entry;
            at("started");
            return;
        }
    }
    ~progress_mark() {
        if (!m_entry) return;
        m_entry->step.store(nullptr, std::memory_order_release);
        m_entry->who.store(nullptr, std::memory_order_release);
        m_entry->taken.store(false, std::memory_order_release);
    }
    progress_mark(const progress_mark&) = delete;
    progress_mark& operator=(const progress_mark&) = delete;

    void at(const char* step, std::int64_t count = -1, const char* detail = nullptr) noexcept {
        if (!m_entry) return;
        m_entry->thread.store(this_thread_number(), std::memory_order_relaxed);
        m_entry->count.store(count, std::memory_order_relaxed);
        m_entry->detail.store(detail, std::memory_order_relaxed);
        m_entry->step.store(step, std::memory_order_release);
    }

private:
    progress_entry* m_entry = nullptr;
};

}  // namespace test_support
