// Factories registered in-process with RoRegisterActivationFactories.
#pragma once

#include <optional>
#include <string_view>

#include "roapi.h"

namespace runtime {

// The callback of the newest registration of a class, if any.
std::optional<PFNGETACTIVATIONFACTORY> registered_callback(std::u16string_view className);

}  // namespace runtime
