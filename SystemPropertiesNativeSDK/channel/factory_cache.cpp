#include "factory_cache.h"

#include <cstdlib>

#include "comkit/thread_stripes.h"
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
// The stripes, who owns each and when a count is plain: comkit/thread_stripes.h, shared with the
// module's live-object count, so that a thread holds one stripe index for both.
constexpr unsigned kMaxSlots = 8;

// Two cache lines per stripe, since processors fetch lines in adjacent pairs: threads on
// different stripes never write, or pull in, each other's lines.
struct alignas(128) stripe {
    std::atomic<std::int64_t> usage[kMaxSlots]{};
};
stripe g_stripes[comkit::thread_stripes::stripe_count];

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
    const comkit::thread_stripes::seat seat = comkit::thread_stripes::of_this_thread();
    m_usage = &g_stripes[seat.index].usage[slot.m_index];
    m_plain = seat.plain;
    comkit::thread_stripes::add_to(*m_usage, std::int64_t{1}, m_plain, std::memory_order_relaxed,
                                   std::memory_order_seq_cst);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the slot is read after this
}

factory_slot::usage_guard::~usage_guard() {
    comkit::thread_stripes::add_to(*m_usage, std::int64_t{-1}, m_plain, std::memory_order_release,
                                   std::memory_order_release);
}

bool factory_slot::offer(IUnknown* factory) noexcept {
    IUnknown* empty = nullptr;
    if (!m_factory.compare_exchange_strong(empty, factory, std::memory_order_seq_cst)) return false;
    cached_slots.fetch_or(1u << m_index, std::memory_order_acq_rel);
    return true;
}

std::int64_t factory_slot::usage() const noexcept {
    std::int64_t total = 0;
    for (const stripe& counts : g_stripes) total += counts.usage[m_index].load(std::memory_order_acquire);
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
    return {comkit::thread_stripes::owned_stripes(), comkit::thread_stripes::own_stripes};
}

}  // namespace sysprops::channel
