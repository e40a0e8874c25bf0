// The process-wide cache of the platform factories that the exchange uses. Each slot holds a
// factory reference and a usage count, changed together by one 16-byte compare-and-exchange:
// a slot is filled by whoever activates first, guarded by its usage count while a call runs on
// it, and emptied by the unload check only while nobody uses it.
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
    constexpr factory_slot(const string_constant& className, unsigned index) noexcept
        : m_class_name(className), m_index(index) {}
    factory_slot(const factory_slot&) = delete;
    factory_slot& operator=(const factory_slot&) = delete;

    // Runs `body` with the slot's factory, asked for interface I. A factory that is not agile is
    // used for this call alone and never cached.
    template <typename I, typename Body>
    decltype(auto) use(Body&& body) {
        if (IUnknown* cached = acquire()) {
            const usage_guard guard(*this);
            return body(static_cast<I*>(cached));
        }
        comkit::com_ptr<I> fresh = activate_factory<I>(m_class_name.get());
        if (!fresh.template try_as<IAgileObject>()) return body(fresh.get());
        if (offer(fresh.get())) {
            fresh.detach();  // the slot owns it now; offer() counted this call's use
            const usage_guard guard(*this);
            return body(static_cast<I*>(held()));
        }
        // Another thread filled the slot first: run on the slot's factory if it is still there,
        // and give back ours when the call ends.
        if (IUnknown* cached = acquire()) {
            const usage_guard guard(*this);
            return body(static_cast<I*>(cached));
        }
        return body(fresh.get());
    }

    // Empties the slot when it holds a factory that nobody uses; false leaves it as it was.
    bool release_if_unused() noexcept;
    bool holds_factory() const noexcept { return held() != nullptr; }
    unsigned index() const noexcept { return m_index; }

private:
    struct usage_guard {
        explicit usage_guard(factory_slot& slot) noexcept : m_slot(slot) {}
        usage_guard(const usage_guard&) = delete;
        usage_guard& operator=(const usage_guard&) = delete;
        ~usage_guard() { m_slot.end_use(); }
        factory_slot& m_slot;
    };

    IUnknown* acquire() noexcept;
    bool offer(IUnknown* factory) noexcept;
    void end_use() noexcept;
    IUnknown* held() const noexcept;

    const string_constant& m_class_name;
    unsigned m_index;
    // Low 64 bits: the factory (or 0); high 64 bits: the usage count.
    alignas(16) mutable unsigned __int128 m_state = 0;
};

// The four slots.
extern factory_slot rpc_client_statics_slot;
extern factory_slot json_object_factory_slot;
extern factory_slot json_object_statics_slot;
extern factory_slot json_value_statics_slot;

// The unload check's part: takes the whole list of filled slots at once and empties each that
// nobody uses, releasing its factory. A slot in use stays filled and on the list.
void release_cached_factories() noexcept;

}  // namespace sysprops::channel
