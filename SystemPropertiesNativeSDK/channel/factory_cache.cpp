#include "factory_cache.h"

#include <bit>
#include <cstdlib>

#include "comkit/thread_slot.h"
#include "windows.h"

namespace sysprops::channel {
namespace {

// Why a factory in use is never released. A use writes its count, then reads the slot; the
// unload check closes the slot, then reads the counts. Each side writes before it reads, and a
// processor may let its read pass its own write while that still waits in its store buffer, so
// each side needs a barrier between the two; only the check is rare enough to pay for one.
// - A use on a stripe of its own writes the count with a plain store, and a compiler-only fence
//   keeps its read of the slot after that store in the code; no instruction orders the two.
// - The check, after closing the slot, calls FlushProcessWriteBuffers: every thread that runs at
//   that moment executes a full barrier at some point of its program (one that is not running
//   passed one when it was switched out). A use whose count store came before that point has
//   made it visible, and the check sees it; a use whose store came after it reads the slot after
//   it too, sees the slot closed and runs on a factory of its own, as when the slot is empty.
// - A use on a shared stripe counts with a sequentially consistent read-modify-write, a full
//   barrier of its own, against the check's sequentially consistent close: either it sees the
//   slot closed or the check sees its count.
// A use counts off with a release store (or decrement), so that a check that reads the count
// off also sees every access of the use to the factory done.
//
// A count that only one thread writes needs a stripe that only one thread owns: a thread takes
// one from the free set on its first use and gives it back when it ends, through a fiber-local
// index whose callback receives the stripe itself (it reads no thread-local storage, which the
// mingw-w64 runtime may have freed by then). Only a pointer to the stripe is thread-local, a
// trivially destructible value as that runtime needs, and the owner mark that the thread leaves
// in the stripe tells it the stripe is still its own: a use after the callback (from another callback
// of the ending thread) finds the mark gone and takes a stripe again. A thread that finds no free
// stripe, or cannot set the index, counts on a shared stripe for good.
//
// ThreadSanitizer knows nothing of the process-wide barrier and would judge the plain counts by
// the language's rules alone: under it every count is a locked read-modify-write, whose ordering
// it follows, while the stripes are taken and given back as always.
#if defined(__SANITIZE_THREAD__)
constexpr bool kPlainCounts = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kPlainCounts = false;
#else
constexpr bool kPlainCounts = true;
#endif
#else
constexpr bool kPlainCounts = true;
#endif

constexpr unsigned kMaxSlots = 8;
constexpr unsigned kOwnStripes = 64;
constexpr unsigned kSharedStripes = 16;

// Two cache lines per stripe, since processors fetch lines in adjacent pairs: threads on
// different stripes never write, or pull in, each other's lines.
struct alignas(128) stripe {
    std::atomic<std::int64_t> usage[kMaxSlots]{};
    // Who counts here: on a stripe of g_own the address of the owning thread's stripe pointer,
    // unique among running threads, or null while the stripe is free; on a shared stripe the
    // shared mark, which is no thread's.
    std::atomic<const void*> owner{nullptr};
};
stripe g_own[kOwnStripes];
stripe g_shared[kSharedStripes];
constinit const char g_shared_mark = 0;

// A bit for each stripe of g_own that no thread holds.
static_assert(kOwnStripes == 64, "one bit of the free set per stripe");
std::atomic<std::uint64_t> g_free_own{~std::uint64_t{0}};
std::atomic<unsigned> g_next_shared{0};

// The calling thread's stripe; null before its first use.
thread_local stripe* t_stripe COMKIT_THREAD_SLOT = nullptr;

// The fiber-local index whose callback gives a thread's stripe back: allocated on the first
// thread's first use, freed when the library is unloaded.
// kNotAllocated is never an index: the platform has a few thousand at most.
constexpr DWORD kNotAllocated = FLS_OUT_OF_INDEXES - 1;
std::atomic<DWORD> g_thread_end_index{kNotAllocated};

void WINAPI give_back_stripe(void* given) noexcept {
    stripe* const mine = static_cast<stripe*>(given);
    mine->owner.store(nullptr, std::memory_order_relaxed);
    // Release: the thread's last counts come before the next owner's plain reads of them.
    g_free_own.fetch_or(std::uint64_t{1} << (mine - g_own), std::memory_order_release);
}

// FLS_OUT_OF_INDEXES when the platform has none to give.
DWORD thread_end_index() noexcept {
    DWORD index = g_thread_end_index.load(std::memory_order_acquire);
    if (index != kNotAllocated) return index;
    const DWORD made = FlsAlloc(&give_back_stripe);
    if (g_thread_end_index.compare_exchange_strong(index, made, std::memory_order_acq_rel)) return made;
    if (made != FLS_OUT_OF_INDEXES) FlsFree(made);  // another thread allocated first
    return index;
}

// Frees the index with the library, so that no thread that ends later calls into code that
// has gone. On the platform, freeing it hands every thread's stripe back through the callback.
struct thread_end_index_owner {
    constexpr thread_end_index_owner() noexcept = default;
    thread_end_index_owner(const thread_end_index_owner&) = delete;
    thread_end_index_owner& operator=(const thread_end_index_owner&) = delete;
    ~thread_end_index_owner() {
        const DWORD index = g_thread_end_index.exchange(FLS_OUT_OF_INDEXES, std::memory_order_acq_rel);
        if (index != kNotAllocated && index != FLS_OUT_OF_INDEXES) FlsFree(index);
    }
};
constinit thread_end_index_owner g_thread_end_index_owner;

// Whether the calling thread counts on a stripe that it alone writes. Its stripe goes back when
// the thread begins to end; a use after that finds the mark gone and takes one again.
bool owns(const stripe* mine) noexcept { return mine && mine->owner.load(std::memory_order_relaxed) == &t_stripe; }

// Takes a free stripe for the calling thread, or a shared one when none can be had.
stripe* take_stripe() noexcept {
    if (const DWORD index = thread_end_index(); index != FLS_OUT_OF_INDEXES) {
        std::uint64_t free = g_free_own.load(std::memory_order_relaxed);
        while (free != 0) {
            const unsigned taken = static_cast<unsigned>(std::countr_zero(free));
            const std::uint64_t bit = std::uint64_t{1} << taken;
            if (!g_free_own.compare_exchange_weak(free, free & ~bit, std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
                continue;
            }
            stripe& mine = g_own[taken];
            if (!FlsSetValue(index, &mine)) {
                g_free_own.fetch_or(bit, std::memory_order_release);
                break;
            }
            mine.owner.store(&t_stripe, std::memory_order_relaxed);
            return t_stripe = &mine;
        }
    }
    stripe& shared = g_shared[g_next_shared.fetch_add(1, std::memory_order_relaxed) % kSharedStripes];
    shared.owner.store(&g_shared_mark, std::memory_order_relaxed);
    return t_stripe = &shared;
}

// What a use counts on, and whether only this thread writes it.
struct thread_count {
    std::atomic<std::int64_t>* usage;
    bool plain;
};

// The calling thread's count of the slot when it does not own a stripe (yet).
[[gnu::noinline]] thread_count count_elsewhere(unsigned slot) noexcept {
    stripe* mine = t_stripe;
    const bool shared = mine && mine->owner.load(std::memory_order_relaxed) == &g_shared_mark;
    if (!shared) mine = take_stripe();
    return {&mine->usage[slot], owns(mine) && kPlainCounts};
}

// The module's list of filled slots, one bit per slot.
std::atomic<std::uint32_t> cached_slots{0};
static_assert(kMaxSlots <= 32, "one bit of the list per slot");

// Every slot of the module, in the order constructed. Zero before any constructor runs, and
// written only during static initialisation, which runs on one thread before any call.
struct slot_set {
    factory_slot* slots[kMaxSlots];
    unsigned count;
};
constinit slot_set g_slot_set{};

unsigned join_slot_set(factory_slot* slot) noexcept {
    // More slots than the stripes count for is a build fault; stop at load rather than share
    // a count between two slots.
    if (g_slot_set.count == kMaxSlots) std::abort();
    g_slot_set.slots[g_slot_set.count] = slot;
    return g_slot_set.count++;
}

}  // namespace

factory_slot::factory_slot(const string_constant& className) noexcept
    : m_class_name(className), m_index(join_slot_set(this)) {}

factory_slot rpc_client_statics_slot{rpc_client_class};
factory_slot json_object_factory_slot{json_object_class};
factory_slot json_object_statics_slot{json_object_class};
factory_slot json_value_statics_slot{json_value_class};

factory_slot::usage_guard::usage_guard(factory_slot& slot) noexcept {
    if (stripe* const mine = t_stripe; owns(mine)) [[likely]] {
        m_usage = &mine->usage[slot.m_index];
        m_plain = kPlainCounts;
    } else {
        const thread_count count = count_elsewhere(slot.m_index);
        m_usage = count.usage;
        m_plain = count.plain;
    }
    if (m_plain) {
        m_usage->store(m_usage->load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);  // the slot is read after this
    } else {
        m_usage->fetch_add(1, std::memory_order_seq_cst);
    }
}

factory_slot::usage_guard::~usage_guard() {
    if (m_plain) {
        m_usage->store(m_usage->load(std::memory_order_relaxed) - 1, std::memory_order_release);
    } else {
        m_usage->fetch_sub(1, std::memory_order_release);
    }
}

bool factory_slot::offer(IUnknown* factory) noexcept {
    IUnknown* empty = nullptr;
    if (!m_factory.compare_exchange_strong(empty, factory, std::memory_order_seq_cst)) return false;
    cached_slots.fetch_or(1u << m_index, std::memory_order_acq_rel);
    return true;
}

std::int64_t factory_slot::usage() const noexcept {
    std::int64_t total = 0;
    for (const stripe& counts : g_own) total += counts.usage[m_index].load(std::memory_order_acquire);
    for (const stripe& counts : g_shared) total += counts.usage[m_index].load(std::memory_order_acquire);
    return total;
}

IUnknown* factory_slot::close() noexcept {
    IUnknown* factory = m_factory.load(std::memory_order_seq_cst);
    if (!factory || factory == closing()) return nullptr;
    return m_factory.compare_exchange_strong(factory, closing(), std::memory_order_seq_cst) ? factory : nullptr;
}

bool factory_slot::release_or_reopen(IUnknown* factory) noexcept {
    if (usage() != 0) {
        m_factory.store(factory, std::memory_order_seq_cst);  // in use: it stays
        return false;
    }
    m_factory.store(nullptr, std::memory_order_seq_cst);
    comkit::com_ptr<IUnknown>::attach(factory);  // gives back the slot's reference
    return true;
}

void release_cached_factories() noexcept {
    const std::uint32_t listed = cached_slots.exchange(0, std::memory_order_acq_rel);
    IUnknown* closed[kMaxSlots] = {};
    bool any_closed = false;
    for (unsigned i = 0; i < g_slot_set.count; ++i) {
        factory_slot* const slot = g_slot_set.slots[i];
        const std::uint32_t bit = 1u << slot->index();
        if (!(listed & bit)) continue;
        closed[i] = slot->close();
        any_closed = any_closed || closed[i];
        // Filled again by a use since the list was taken: a later check gives it back.
        if (!closed[i] && slot->holds_factory()) cached_slots.fetch_or(bit, std::memory_order_acq_rel);
    }
    if (!any_closed) return;
    // One barrier for every slot closed: each use's count store is visible after it, or the use
    // sees its slot closed.
    FlushProcessWriteBuffers();
    for (unsigned i = 0; i < g_slot_set.count; ++i) {
        if (!closed[i]) continue;
        factory_slot* const slot = g_slot_set.slots[i];
        // A slot in use keeps its factory; it goes back on the list so that a later check can
        // give the factory back instead of holding it until the process ends.
        if (!slot->release_or_reopen(closed[i])) cached_slots.fetch_or(1u << slot->index(), std::memory_order_acq_rel);
    }
}

stripe_census count_own_stripes() noexcept {
    const std::uint64_t free = g_free_own.load(std::memory_order_acquire);
    return {kOwnStripes - static_cast<unsigned>(std::popcount(free)), kOwnStripes};
}

}  // namespace sysprops::channel
