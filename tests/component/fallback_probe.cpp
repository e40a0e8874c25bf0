// A component library that no registration names: the activation walk finds it only by cutting
// a class name down to the library's own name. Its factory names the library it came from, so
// that a test can tell which library of the walk delivered.
#include <string_view>

#include "activation.h"
#include "comkit/failure.h"
#include "comkit/implements.h"
#include "roapi.h"

namespace {

constexpr std::u16string_view answered_classes[] = {PROBE_CLASSES};

struct ProbeFactory final : comkit::implements<ProbeFactory, IActivationFactory> {
    static constexpr std::u16string_view class_name = PROBE_LIBRARY;

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override {
        if (!instance) return E_POINTER;
        *instance = nullptr;
        return E_NOTIMPL;
    }
};

bool answers(HSTRING className) noexcept {
    UINT32 length = 0;
    const char16_t* buffer = comkit::as_u16cstr(WindowsGetStringRawBuffer(className, &length));
    for (std::u16string_view name : answered_classes) {
        if (name == std::u16string_view(buffer, length)) return true;
    }
    return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetActivationFactory(HSTRING className,
                                                                                  IActivationFactory** factory) try {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    if (!answers(className)) return CLASS_E_CLASSNOTAVAILABLE;
    *factory = comkit::as_interface<IActivationFactory>(comkit::make_self<ProbeFactory>()).detach();
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}
