// The process-wide cache of the platform factories that the exchange uses. Each slot holds a
// factory reference, filled by whoever activates first, and a usage count spread over stripes, so
// that a call only reads the shared slot and counts its use on its own thread's line, with plain
// loads and stores where the thread has a stripe of its own. The unload check closes a slot,
// makes every running thread pass a barrier, and then adds up the stripes, emptying the slot only
// when nobody uses it (factory_cache.cpp tells why that is enough). A slot joins the module's set
// when it is constructed, so defining it is all it takes to be counted and released.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "factory_activation.h"
#include "comkit/com_ptr.h"
#include "constants.h"

namespace sysprops::channel {

class factory_slot {
public:
    // Takes the next free index of the module's set; runs during static initialisation.
    explicit factory_slot(const string_constant& className) noexcept;
    factory_slot(const factory_slot&) = delete;
    factory_slot& operator=(const factory_slot&) = delete;

    // Runs `body` with the slot's factory, asked for interface I. A factory that is not agile is
    // used for this call alone and never cached.
    template <typename I, typename Body>
    decltype(auto) use(Body&& body) {
        const usage_guard guard(*this);
        if (IUnknown* cached = held()) [[likely]]
            return body(static_cast<I*>(cached));
        return use_fresh<I>(body);
    }

    bool holds_factory() const noexcept { return held() != nullptr; }
    unsigned index() const noexcept { return m_index; }

private:
    friend void release_cached_factories() noexcept;

    // The use of a slot that was empty or closing, apart so that the common use stays small.
    template <typename I, typename Body>
    [[gnu::noinline]] decltype(auto) use_fresh(Body& body) {
        comkit::com_ptr<I> fresh = activate_factory<I>(m_class_name.get());
        if (!fresh.template try_as<IAgileObject>()) return body(fresh.get());
        // Once the slot owns it, this use's count keeps the unload check from releasing it, even
        // if the check closes the slot before the body runs.
        if (offer(fresh.get())) return body(fresh.detach());
        // Another thread filled the slot first: run on the slot's factory if it is still there,
        // and give back ours when the call ends.
        return body(static_cast<I*>(held_or(fresh.get())));
    }

    // Counts this thread's use of the slot for as long as it lives: the unload check leaves a
    // factory in place while any use is counted. A use inside a use adds to the same count.
    struct usage_guard {
        explicit usage_guard(factory_slot& slot) noexcept;
        usage_guard(const usage_guard&) = delete;
        usage_guard& operator=(const usage_guard&) = delete;
        ~usage_guard();
        std::atomic<std::int64_t>* m_usage;
        bool m_plain;  // on a stripe that only this thread writes
    };

    // What the slot holds while the unload check adds up its usage; never used as a factory.
    static inline const char closing_mark = 0;
    static IUnknown* closing() noexcept { return reinterpret_cast<IUnknown*>(const_cast<char*>(&closing_mark)); }

    // Null while the slot is empty or being closed by the unload check.
    IUnknown* held() const noexcept {
        IUnknown* factory = m_factory.load(std::memory_order_seq_cst);
        return factory == closing() ? nullptr : factory;
    }
    IUnknown* held_or(IUnknown* fallback) const noexcept {
        IUnknown* cached = held();
        return cached ? cached : fallback;
    }
    // Fills an empty slot; false when it was not empty.
    bool offer(IUnknown* factory) noexcept;
    // The unload check's two steps, with the barrier between them: closing a slot that holds a
    // factory (which it yields, or null), and then releasing that factory when no use is counted,
    // or putting it back (false).
    IUnknown* close() noexcept;
    bool release_or_reopen(IUnknown* factory) noexcept;
    std::int64_t usage() const noexcept;

    const string_constant& m_class_name;
    unsigned m_index;
    // Written only when the slot is filled or emptied; every call reads it.
    alignas(64) std::atomic<IUnknown*> m_factory{nullptr};
};

// The module's slots.
extern factory_slot rpc_client_statics_slot;
extern factory_slot json_object_factory_slot;
extern factory_slot json_object_statics_slot;
extern factory_slot json_value_statics_slot;

// The unload check's part: takes the whole list of filled slots at once and empties each that
// nobody uses, releasing its factory. A slot in use stays filled and on the list.
void release_cached_factories() noexcept;

// How many threads hold a stripe of their own now, of how many can: the rest count on shared
// stripes with locked read-modify-writes. For the tests.
struct stripe_census {
    unsigned owned;
    unsigned capacity;
};
stripe_census count_own_stripes() noexcept;

}  // namespace sysprops::channel
