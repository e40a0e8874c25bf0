#include "exports.h"

#include <algorithm>

#include "channel/factory_cache.h"
#include "class_table.h"
#include "comkit/failure.h"
#include "comkit/implements.h"

// Exact matching: the length first, then every UTF-16 unit. Each call makes its own factory.
HRESULT WINAPI DllGetActivationFactory(HSTRING activatableClassId, IActivationFactory** factory) try {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    UINT32 length = 0;
    const WCHAR* buffer = WindowsGetStringRawBuffer(activatableClassId, &length);
    const std::u16string_view requested(buffer, length);
    for (const auto& row : sysprops::module::activatable_classes()) {
        if (row.name.size() == requested.size() && std::equal(row.name.begin(), row.name.end(), requested.begin())) {
            *factory = row.make_factory().detach();
            return S_OK;
        }
    }
    // The message is the name as the caller passed it; an empty name leaves none.
    return comkit::originate_failure(CLASS_E_CLASSNOTAVAILABLE, requested);
} catch (...) {
    return comkit::to_hresult();
}

// While any object of the library lives it must stay; once none does, the cached platform
// factories are given back.
HRESULT WINAPI DllCanUnloadNow() {
    if (comkit::module_object_count.load(std::memory_order_acquire) != 0) return S_FALSE;
    sysprops::channel::release_cached_factories();
    return S_OK;
}
