// A component library for the activation and loader tests: its factory answers
// IActivationFactory, and it counts how often it was asked for one.
#include <atomic>
#include <cstdint>

#include "comkit/hstring.h"
#include "comkit/implements.h"
#include "roapi.h"

namespace {

std::atomic<int> g_factory_requests{0};

struct test_factory final : comkit::implements<test_factory, IActivationFactory> {
    static constexpr std::u16string_view class_name = u"Test.Component.Factory";
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override {
        if (!instance) return E_POINTER;
        *instance = nullptr;
        return E_NOTIMPL;
    }
};

}  // namespace

extern "C" {

PLATFORM_API HRESULT WINAPI DllGetActivationFactory(HSTRING, IActivationFactory** factory) try {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    g_factory_requests.fetch_add(1);
    *factory = comkit::make_self<test_factory>().detach();
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

// Shaped as FARPROC, so that GetProcAddress gives it without a cast.
PLATFORM_API std::intptr_t WINAPI TestComponent_FactoryRequests() { return g_factory_requests.load(); }
}
