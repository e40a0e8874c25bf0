#include "factory_cache.h"

namespace sysprops::channel {
namespace {

using state_bits = unsigned __int128;

struct slot_state {
    IUnknown* factory;
    std::uint64_t usage;
};

state_bits pack(slot_state state) noexcept {
    return static_cast<state_bits>(state.usage) << 64 | reinterpret_cast<std::uintptr_t>(state.factory);
}
slot_state unpack(state_bits bits) noexcept {
    return {reinterpret_cast<IUnknown*>(static_cast<std::uintptr_t>(bits)), static_cast<std::uint64_t>(bits >> 64)};
}

// With -mcx16 both compile to an inline cmpxchg16b; a compare-and-exchange of 0 with 0 is the load.
state_bits load(state_bits* target) noexcept { return __sync_val_compare_and_swap(target, state_bits{0}, state_bits{0}); }
bool exchange(state_bits* target, state_bits expected, state_bits desired) noexcept {
    return __sync_bool_compare_and_swap(target, expected, desired);
}

// The module's list of filled slots, one bit per slot.
std::atomic<std::uint32_t> cached_slots{0};

}  // namespace

factory_slot rpc_client_statics_slot{rpc_client_class, 0};
factory_slot json_object_factory_slot{json_object_class, 1};
factory_slot json_object_statics_slot{json_object_class, 2};
factory_slot json_value_statics_slot{json_value_class, 3};

IUnknown* factory_slot::acquire() noexcept {
    state_bits bits = load(&m_state);
    for (;;) {
        slot_state state = unpack(bits);
        ++state.usage;
        if (exchange(&m_state, bits, pack(state))) {
            if (state.factory) return state.factory;
            end_use();  // an empty slot: the caller activates instead
            return nullptr;
        }
        bits = load(&m_state);
    }
}

bool factory_slot::offer(IUnknown* factory) noexcept {
    state_bits bits = load(&m_state);
    for (;;) {
        const slot_state state = unpack(bits);
        if (state.factory) return false;
        // Filling and beginning this call's use are one step, so the unload check cannot empty
        // the slot in between.
        if (exchange(&m_state, bits, pack({factory, state.usage + 1}))) {
            cached_slots.fetch_or(1u << m_index, std::memory_order_acq_rel);
            return true;
        }
        bits = load(&m_state);
    }
}

void factory_slot::end_use() noexcept {
    state_bits bits = load(&m_state);
    for (;;) {
        slot_state state = unpack(bits);
        --state.usage;
        if (exchange(&m_state, bits, pack(state))) return;
        bits = load(&m_state);
    }
}

IUnknown* factory_slot::held() const noexcept { return unpack(load(&m_state)).factory; }

bool factory_slot::release_if_unused() noexcept {
    const slot_state state = unpack(load(&m_state));
    if (!state.factory || state.usage != 0) return false;
    if (!exchange(&m_state, pack({state.factory, 0}), pack({nullptr, 0}))) return false;
    comkit::com_ptr<IUnknown>::attach(state.factory);  // gives back the slot's reference
    return true;
}

void release_cached_factories() noexcept {
    factory_slot* const slots[] = {&rpc_client_statics_slot, &json_object_factory_slot, &json_object_statics_slot,
                                   &json_value_statics_slot};
    const std::uint32_t listed = cached_slots.exchange(0, std::memory_order_acq_rel);
    for (factory_slot* slot : slots) {
        const std::uint32_t bit = 1u << slot->index();
        if (!(listed & bit)) continue;
        // A slot in use keeps its factory; it goes back on the list so that a later check can
        // give the factory back instead of holding it until the process ends.
        if (!slot->release_if_unused() && slot->holds_factory()) cached_slots.fetch_or(bit, std::memory_order_acq_rel);
    }
}

}  // namespace sysprops::channel
