// Writing a caller's result slot, the one way: hand_over passes the value to the slot, and a
// string or an object goes with its reference, which the caller then owns.
#pragma once

#include <type_traits>

#include "com_ptr.h"
#include "hstring.h"

namespace comkit {

inline void hand_over(bool value, boolean* slot) noexcept { *slot = value ? 1 : 0; }

inline void hand_over(hstring&& value, HSTRING* slot) noexcept { *slot = value.detach(); }

// An object goes out as I or as any interface that I derives from (IInspectable, say).
template <typename I, typename Slot>
requires std::is_convertible_v<I*, Slot*>
void hand_over(com_ptr<I>&& value, Slot** slot) noexcept { *slot = value.detach(); }

template <typename V>
requires std::is_arithmetic_v<V> || std::is_enum_v<V>
void hand_over(V value, V* slot) noexcept { *slot = value; }

}  // namespace comkit
