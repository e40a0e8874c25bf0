// A library's DllGetActivationFactory over its table of classes: an exact match makes a new
// factory; any other name is refused with the name, as the caller passed it, for the message.
#pragma once

#include <span>
#include <string_view>

#include "activation.h"
#include "com_ptr.h"
#include "failure.h"
#include "implements.h"
#include "wide_text.h"

namespace comkit {

struct activatable_class {
    std::u16string_view name;
    com_ptr<IActivationFactory> (*make_factory)();
};

template <typename Factory>
com_ptr<IActivationFactory> make_factory() {
    return as_interface<IActivationFactory>(make_self<Factory>());
}

inline HRESULT get_activation_factory(std::span<const activatable_class> classes, HSTRING classId,
                                      IActivationFactory** factory) noexcept try {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    UINT32 length = 0;
    const WCHAR* buffer = WindowsGetStringRawBuffer(classId, &length);
    const std::u16string_view requested = as_u16string_view(buffer, length);
    for (const activatable_class& row : classes) {
        if (row.name == requested) {
            *factory = row.make_factory().detach();
            return S_OK;
        }
    }
    throw_failure(CLASS_E_CLASSNOTAVAILABLE, requested);  // an empty name leaves no message
} catch (...) {
    return to_hresult();
}

}  // namespace comkit
