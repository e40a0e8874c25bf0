// SystemPropertiesServiceNativeErrorsEx: publishes the error names that failures carry as
// their message, so that callers can compare.
#pragma once

#include <string_view>

#include "activation.h"
#include "comkit/com_ptr.h"

namespace sysprops::channel {

inline constexpr std::u16string_view service_native_errors_class =
    u"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.SystemPropertiesServiceNativeErrorsEx";

// The class's factory: IActivationFactory and the statics with the ten getters.
comkit::com_ptr<IActivationFactory> make_service_native_errors_factory();

}  // namespace sysprops::channel
