// The service's result codes: 0 is success, the rest name what went wrong. They are the
// component's as well, from the contract both build on.
#pragma once

#include "wire/command_catalog.h"

namespace sysprops {

namespace result_code = wire::result_code;

}  // namespace sysprops
