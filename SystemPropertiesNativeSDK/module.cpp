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
static_assert(comkit::serves_exactly(classes, registered_classes::SystemPropertiesNativeSDK::names),
              "the class table and the classes that the build registers differ");

}  // namespace

// Each call makes its own factory.
STDAPI DllGetActivationFactory(HSTRING activatableClassId, IActivationFactory** factory) {
    return comkit::get_activation_factory(classes, activatableClassId, factory);
}

// While any object of the library lives it must stay; once none does, the cached platform
// factories are given back.
STDAPI DllCanUnloadNow() {
    if (comkit::module_object_count.load() != 0) return S_FALSE;
    sysprops::channel::release_cached_factories();
    return S_OK;
}
