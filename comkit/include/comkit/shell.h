// The shell of an ABI member, written once for every library. The body is ordinary C++ that
// returns its value or throws; the shell refuses a null result slot, clears a string, object or
// operation slot before the body runs, writes the slot only when the body returns, and turns
// whatever the body throws into its HRESULT by the boundary conversion.
#pragma once

#include <type_traits>
#include <utility>

#include "failure.h"
#include "result_slot.h"

namespace comkit {

// The plain refusal of a null result slot: E_POINTER, the thread's error information untouched.
// A library that leaves a message names its own refusal instead.
inline HRESULT refuse_null_slot() noexcept { return E_POINTER; }

// A member without a result slot, or one whose body writes its several slots itself.
template <typename Body>
HRESULT shell(Body&& body) noexcept try {
    std::forward<Body>(body)();
    return S_OK;
} catch (...) {
    return to_hresult();
}

// A member with one result slot, which gets what the body returns.
template <auto Refuse = &refuse_null_slot, typename Slot, typename Body>
HRESULT shell(Slot* slot, Body&& body) noexcept try {
    if (!slot) return Refuse();
    if constexpr (std::is_pointer_v<Slot>) *slot = nullptr;
    hand_over(std::forward<Body>(body)(), slot);
    return S_OK;
} catch (...) {
    return to_hresult();
}

}  // namespace comkit
