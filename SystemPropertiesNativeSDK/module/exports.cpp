#include "exports.h"

#include "channel/factory_cache.h"
#include "class_table.h"
#include "comkit/failure.h"
#include "comkit/implements.h"

// Each call makes its own factory.
HRESULT WINAPI DllGetActivationFactory(HSTRING activatableClassId, IActivationFactory** factory) {
    return comkit::get_activation_factory(sysprops::module::activatable_classes(), activatableClassId, factory);
}

// While any object of the library lives it must stay; once none does, the cached platform
// factories are given back.
HRESULT WINAPI DllCanUnloadNow() {
    if (comkit::module_object_count.load() != 0) return S_FALSE;
    sysprops::channel::release_cached_factories();
    return S_OK;
}
