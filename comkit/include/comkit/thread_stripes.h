// Stripes that only their thread writes, for counts that many threads add to at once and that a
// rare check adds up. Each thread of a module takes a stripe index of its own on its first count
// and gives it back when it ends, so that its counts can be plain loads and stores on a line
// nobody else writes; a count keeps one stripe per index, indexed by what this hands out. The
// check pays instead: it calls FlushProcessWriteBuffers before it reads, which makes every count
// store that came before that moment visible to it.
//
// The index goes back through a fiber-local index whose callback receives the thread's owner
// entry itself (it reads no thread-local storage, which the mingw-w64 runtime may have freed by
// then). Only the index is thread-local, a trivially destructible value as that runtime needs, and
// the owner mark that the thread leaves in its entry tells it the stripe is still its own: a count
// after the callback (from another callback of the ending thread) finds the mark gone and takes a
// stripe again. A thread that finds no free stripe, or cannot set the index, counts on a shared
// stripe for good, with locked read-modify-writes.
//
// ThreadSanitizer knows nothing of the process-wide barrier and would judge the plain counts by
// the language's rules alone: under it every count is a locked read-modify-write, whose ordering
// it follows, while the stripes are taken and given back as always.
//
// Per module: hidden visibility gives every shared library its own set of stripes.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

#include "thread_slot.h"
#include "windows.h"

namespace comkit {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool plain_thread_counts = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool plain_thread_counts = false;
#else
inline constexpr bool plain_thread_counts = true;
#endif
#else
inline constexpr bool plain_thread_counts = true;
#endif

namespace thread_stripes {

inline constexpr unsigned own_stripes = 64;
inline constexpr unsigned shared_stripes = 16;
// How many stripes a count keeps: the own ones first, then the shared ones.
inline constexpr unsigned stripe_count = own_stripes + shared_stripes;

// Where the calling thread counts, and whether only it writes there.
struct seat {
    unsigned index;
    bool plain;
};

namespace detail {

// Who holds each own stripe: the address of the owning thread's index, unique among running
// threads, or null while the stripe is free. Written only when a stripe is taken or given back.
inline std::atomic<const void*> g_owner[own_stripes]{};

// A bit for each own stripe that no thread holds.
static_assert(own_stripes == 64, "one bit of the free set per stripe");
inline std::atomic<std::uint64_t> g_free{~std::uint64_t{0}};
inline std::atomic<unsigned> g_next_shared{0};

// The calling thread's stripe index + 1; 0 before its first count.
inline thread_local unsigned t_seat COMKIT_THREAD_SLOT = 0;

inline void WINAPI give_back(void* given) noexcept {
    auto* const entry = static_cast<std::atomic<const void*>*>(given);
    entry->store(nullptr, std::memory_order_relaxed);
    // Release: the thread's last counts come before the next owner's plain reads of them.
    g_free.fetch_or(std::uint64_t{1} << (entry - g_owner), std::memory_order_release);
}

// The fiber-local index whose callback gives a thread's stripe back: allocated on the first
// thread's first count, freed when the module is unloaded, so that no thread that ends later
// calls into code that has gone. kNotAllocated is never an index: the platform has a few thousand
// at most.
inline constexpr DWORD kNotAllocated = FLS_OUT_OF_INDEXES - 1;
class thread_end_index {
public:
    constexpr thread_end_index() noexcept = default;
    thread_end_index(const thread_end_index&) = delete;
    thread_end_index& operator=(const thread_end_index&) = delete;
    ~thread_end_index() {
        const DWORD index = m_index.exchange(FLS_OUT_OF_INDEXES, std::memory_order_acq_rel);
        if (index != kNotAllocated && index != FLS_OUT_OF_INDEXES) FlsFree(index);
    }

    // FLS_OUT_OF_INDEXES when the platform has none to give, or the module is being unloaded.
    DWORD get() noexcept {
        DWORD index = m_index.load(std::memory_order_acquire);
        if (index != kNotAllocated) return index;
        const DWORD made = FlsAlloc(&give_back);
        if (m_index.compare_exchange_strong(index, made, std::memory_order_acq_rel)) return made;
        if (made != FLS_OUT_OF_INDEXES) FlsFree(made);  // another thread allocated first
        return index;
    }

private:
    std::atomic<DWORD> m_index{kNotAllocated};
};
constinit inline thread_end_index g_thread_end_index;

// Takes a free stripe for the calling thread, or a shared one when none can be had.
[[gnu::noinline]] inline seat take() noexcept {
    const unsigned held = t_seat;
    if (held > own_stripes) return {held - 1, false};  // shared for good
    if (const DWORD index = g_thread_end_index.get(); index != FLS_OUT_OF_INDEXES) {
        std::uint64_t free = g_free.load(std::memory_order_relaxed);
        while (free != 0) {
            const auto taken = static_cast<unsigned>(std::countr_zero(free));
            const std::uint64_t bit = std::uint64_t{1} << taken;
            if (!g_free.compare_exchange_weak(free, free & ~bit, std::memory_order_acquire,
                                              std::memory_order_relaxed)) {
                continue;
            }
            if (!FlsSetValue(index, &g_owner[taken])) {
                g_free.fetch_or(bit, std::memory_order_release);
                break;
            }
            g_owner[taken].store(&t_seat, std::memory_order_relaxed);
            t_seat = taken + 1;
            return {taken, plain_thread_counts};
        }
    }
    const unsigned shared = own_stripes + g_next_shared.fetch_add(1, std::memory_order_relaxed) % shared_stripes;
    t_seat = shared + 1;
    return {shared, false};
}

}  // namespace detail

// The calling thread's stripe, taken on its first count.
inline seat of_this_thread() noexcept {
    const unsigned held = detail::t_seat;
    if (held - 1 < own_stripes && detail::g_owner[held - 1].load(std::memory_order_relaxed) == &detail::t_seat)
        [[likely]] {
        return {held - 1, plain_thread_counts};
    }
    return detail::take();
}

// Adds `delta` to a count of the calling thread's stripe: where only this thread writes it
// (`plain`), a plain load and a store with `plain_order`; else a locked read-modify-write with
// `locked_order`.
template <typename Count>
void add_to(std::atomic<Count>& count, Count delta, bool plain, std::memory_order plain_order,
            std::memory_order locked_order) noexcept {
    if (plain) {
        count.store(count.load(std::memory_order_relaxed) + delta, plain_order);
    } else {
        count.fetch_add(delta, locked_order);
    }
}

// How many threads hold a stripe of their own now: the rest count on shared stripes. For the
// tests.
inline unsigned owned_stripes() noexcept {
    return own_stripes - static_cast<unsigned>(std::popcount(detail::g_free.load(std::memory_order_acquire)));
}

}  // namespace thread_stripes

}  // namespace comkit
