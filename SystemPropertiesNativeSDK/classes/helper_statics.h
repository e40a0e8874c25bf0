// SystemPropertiesHelperNative: its factory carries every operation as a static member, each
// as a blocking member and as an asynchronous twin.
#pragma once

#include <string_view>

#include "activation.h"
#include "comkit/com_ptr.h"

namespace sysprops::operations {

inline constexpr std::u16string_view helper_class =
    u"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.SystemPropertiesHelperNative";

comkit::com_ptr<IActivationFactory> make_helper_factory();

}  // namespace sysprops::operations
