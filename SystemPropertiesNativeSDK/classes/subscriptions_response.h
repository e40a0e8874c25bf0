// GetSubscriptionsResponseEx: a plain data object with two string properties. The component
// never fills one in; callers activate it by name and set and read the properties.
#pragma once

#include <string_view>

#include "activation.h"
#include "comkit/com_ptr.h"

namespace sysprops::types {

inline constexpr std::u16string_view subscriptions_response_class =
    u"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.GetSubscriptionsResponseEx";

// The class's factory: IActivationFactory alone.
comkit::com_ptr<IActivationFactory> make_subscriptions_response_factory();

}  // namespace sysprops::types
