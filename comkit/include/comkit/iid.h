// The identifier of an interface, spelled the same on every platform: the interfaces that this
// project declares carry theirs as `I::iid`; the system's own interfaces on Windows carry theirs
// through the compiler's __uuidof.
#pragma once

#include "windows.h"

namespace comkit {

template <typename I>
constexpr const IID& iid_of() noexcept {
#if defined(_WIN32)
    if constexpr (requires { I::iid; }) {
        return I::iid;
    } else {
        return __uuidof(I);
    }
#else
    return I::iid;
#endif
}

}  // namespace comkit
