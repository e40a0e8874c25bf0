// The process-wide cache of the platform factories that the exchange uses. Each slot holds a
// factory reference, filled by whoever activates first, and a usage count spread over stripes, so
// that a call only reads the shared slot and counts its use on its own thread's line. The unload
// check closes a slot before it adds up the stripes, and empties it only when nobody uses it
// (factory_cache.cpp tells why that is enough). A slot joins the module's set when it is
// constructed, so defining it is all it takes to be counted and released.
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
        if (IUnknown* cached = held()) return body(static_cast<I*>(cached));
        comkit::com_ptr<I> fresh = activate_factory<I>(m_class_name.get());
        if (!fresh.template try_as<IAgileObject>()) return body(fresh.get());
        if (offer(fresh.get())) {
            fresh.detach();  // the slot owns it now
            return body(static_cast<I*>(held_or(fresh.get())));
        }
        // Another thread filled the slot first: run on the slot's factory if it is still there,
        // and give back ours when the call ends.
        return body(static_cast<I*>(held_or(fresh.get())));
    }

    // Empties the slot when it holds a factory that nobody uses; false leaves it as it was.
    bool release_if_unused() noexcept;
    bool holds_factory() const noexcept { return held() != nullptr; }
    unsigned index() const noexcept { return m_index; }

private:
    // Counts this thread's use of the slot for as long as it lives: the unload check leaves a
    // factory in place while any use is counted.
    struct usage_guard {
        explicit usage_guard(factory_slot& slot) noexcept;
        usage_guard(const usage_guard&) = delete;
        usage_guard& operator=(const usage_guard&) = delete;
        ~usage_guard();
        std::atomic<std::int64_t>& m_usage;
    };

    // Null while the slot is empty or being closed by the unload check.
    IUnknown* held() const noexcept;
    IUnknown* held_or(IUnknown* fallback) const noexcept {
        IUnknown* cached = held();
        return cached ? cached : fallback;
    }
    // Fills an empty slot; false when it was not empty.
    bool offer(IUnknown* factory) noexcept;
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

}  // namespace sysprops::channel
