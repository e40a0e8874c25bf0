#include "class_table.h"

#include "registered_classes/SystemPropertiesNativeSDK.h"

#include "classes/service_native_errors.h"
#include "classes/helper_statics.h"
#include "classes/subscriptions_response.h"

namespace sysprops::module {
namespace {

constexpr comkit::activatable_class table[] = {
    {types::subscriptions_response_class, &types::make_subscriptions_response_factory},
    {operations::helper_class, &operations::make_helper_factory},
    {channel::service_native_errors_class, &channel::make_service_native_errors_factory},
};
static_assert(comkit::serves_exactly(table, registered_classes::SystemPropertiesNativeSDK::names),
              "the class table and the classes that the build registers differ");

}  // namespace

std::span<const comkit::activatable_class> activatable_classes() noexcept {
    return table;
}

}  // namespace sysprops::module
