// The library's only exports: the runtime calls DllGetActivationFactory for every activation of
// the three classes, and DllCanUnloadNow says whether any object of the library still lives.
#include <string_view>

#include "activation/factories.h"
#include "comkit/failure.h"
#include "support/failure.h"
#include "support/hstring_view.h"

namespace {

using namespace platform::json;

template <typename F>
IActivationFactory* new_factory() {
    return comkit::as_interface<IActivationFactory>(comkit::make_self<F>()).detach();
}

}  // namespace

extern "C" PLATFORM_API HRESULT WINAPI DllGetActivationFactory(HSTRING classId, IActivationFactory** factory) noexcept try {
    if (!factory) return null_result_pointer();
    *factory = nullptr;
    const std::u16string_view name = view_of(classId);
    if (name == JsonObjectFactory::class_name) {
        *factory = new_factory<JsonObjectFactory>();
    } else if (name == JsonValueFactory::class_name) {
        *factory = new_factory<JsonValueFactory>();
    } else if (name == JsonArrayFactory::class_name) {
        *factory = new_factory<JsonArrayFactory>();
    } else {
        return originate(CLASS_E_CLASSNOTAVAILABLE, u"this library has no class of that name");
    }
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

extern "C" PLATFORM_API HRESULT WINAPI DllCanUnloadNow() noexcept {
    return comkit::module_object_count.load(std::memory_order_acquire) == 0 ? S_OK : S_FALSE;
}
