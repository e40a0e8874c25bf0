// The ActivateInstance of a factory that makes a new D each time and hands it out as its
// default interface I.
#pragma once

#include "activation.h"
#include "failure.h"
#include "implements.h"
#include "result_slot.h"

namespace comkit {

template <typename D, typename I>
HRESULT activate_instance(IInspectable** instance) noexcept try {
    if (!instance) return E_POINTER;
    *instance = nullptr;
    hand_over(as_interface<I>(make_self<D>()), instance);
    return S_OK;
} catch (...) {
    return to_hresult();
}

}  // namespace comkit
