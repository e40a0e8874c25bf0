// Writes a tree of values as JSON text: members in the order of insertion, no spaces.
#pragma once

#include "comkit/hstring.h"
#include "model/node.h"

namespace platform::json {

// Fails with WEB_E_INVALID_JSON_STRING for a tree nested deeper than the nesting limit.
comkit::hstring stringify(const node& root);

}  // namespace platform::json
