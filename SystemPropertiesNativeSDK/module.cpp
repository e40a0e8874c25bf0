// The library's boundary with the platform's activation: the classes it serves, each with the
// factory it gives out, and its two exports.
#include "activation.h"
#include "channel/factory_cache.h"
#include "classes/helper_statics.h"
#include "classes/service_native_errors.h"
#include "classes/subscriptions_response.h"
#include "comkit/class_table.h"
#include "registered_classes/SystemPropertiesNativeSDK.h"

namespace {

constexpr comkit::activatable_class classes[] = {
    {sysprops::types::subscriptions_response_class, &sysprops::types::make_subscriptions_response_factory},
    {sysprops::operations::helper_class, &sysprops::operations::make_helper_factory},
    {sysprops::channel::service_native_errors_class, &sysprops::channel::make_service_native_errors_factory},
};
using component_module = comkit::library_module<classes, registered_classes::SystemPropertiesNativeSDK::names>;

}  // namespace

// Each call makes its own factory.
STDAPI DllGetActivationFactory(HSTRING activatableClassId, IActivationFactory** factory) {
    return component_module::get_activation_factory(activatableClassId, factory);
}

// While any object of the library lives it must stay; once none does, the cached platform
// factories are given back.
STDAPI DllCanUnloadNow() {
    if (component_module::can_unload_now() != S_OK) return S_FALSE;
    sysprops::channel::release_cached_factories();
    return S_OK;
}
