#include "factory_cache.h"

#include <cstdlib>

#include "comkit/thread_slot.h"

namespace sysprops::channel {
namespace {

// Why a factory in use is never released: a call counts its use (a sequentially consistent
// increment) before it reads the slot, and the unload check closes the slot (a sequentially
// consistent exchange) before it reads the counts. A call that read the factory therefore read
// it before the close, so its increment comes before the check's reads and is seen, unless the
// call has already counted its use off again. A call that finds the slot closed runs on a
// factory of its own, as when the slot is empty.
constexpr unsigned kMaxSlots = 8;
constexpr unsigned kStripes = 64;

// One cache line per stripe: threads on different stripes never write the same line.
struct alignas(64) stripe {
    std::atomic<std::int64_t> usage[kMaxSlots]{};
};
static_assert(sizeof(stripe) == 64, "a stripe fills one cache line");
stripe g_stripes[kStripes];

// The calling thread's stripe: each thread takes the next on its first use, so that up to 64
// threads that call at once each count on a line of their own, however their stacks lie. Only
// the index is thread-local (trivially destructible, as the mingw-w64 runtime needs). A use
// counts off on the stripe it counted on.
std::atomic<unsigned> g_next_stripe{0};

std::atomic<std::int64_t>& usage_on_this_thread(unsigned slot) noexcept {
    thread_local unsigned t_stripe COMKIT_THREAD_SLOT = 0;  // the stripe's index + 1; 0 before the thread's first use
    if (t_stripe == 0) t_stripe = g_next_stripe.fetch_add(1, std::memory_order_relaxed) % kStripes + 1;
    return g_stripes[t_stripe - 1].usage[slot];
}

// What the slot holds while the unload check adds up its usage; never used as a factory.
IUnknown* closing() noexcept {
    static char marker;
    return reinterpret_cast<IUnknown*>(&marker);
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

factory_slot::usage_guard::usage_guard(factory_slot& slot) noexcept : m_usage(usage_on_this_thread(slot.m_index)) {
    m_usage.fetch_add(1, std::memory_order_seq_cst);
}

factory_slot::usage_guard::~usage_guard() { m_usage.fetch_sub(1, std::memory_order_release); }

IUnknown* factory_slot::held() const noexcept {
    IUnknown* factory = m_factory.load(std::memory_order_seq_cst);
    return factory == closing() ? nullptr : factory;
}

bool factory_slot::offer(IUnknown* factory) noexcept {
    IUnknown* empty = nullptr;
    if (!m_factory.compare_exchange_strong(empty, factory, std::memory_order_seq_cst)) return false;
    cached_slots.fetch_or(1u << m_index, std::memory_order_acq_rel);
    return true;
}

std::int64_t factory_slot::usage() const noexcept {
    std::int64_t total = 0;
    for (const stripe& counts : g_stripes) total += counts.usage[m_index].load(std::memory_order_seq_cst);
    return total;
}

bool factory_slot::release_if_unused() noexcept {
    IUnknown* factory = m_factory.load(std::memory_order_seq_cst);
    if (!factory || factory == closing()) return false;
    if (!m_factory.compare_exchange_strong(factory, closing(), std::memory_order_seq_cst)) return false;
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
    for (unsigned i = 0; i < g_slot_set.count; ++i) {
        factory_slot* const slot = g_slot_set.slots[i];
        const std::uint32_t bit = 1u << slot->index();
        if (!(listed & bit)) continue;
        // A slot in use keeps its factory; it goes back on the list so that a later check can
        // give the factory back instead of holding it until the process ends.
        if (!slot->release_if_unused() && slot->holds_factory()) cached_slots.fetch_or(bit, std::memory_order_acq_rel);
    }
}

}  // namespace sysprops::channel
