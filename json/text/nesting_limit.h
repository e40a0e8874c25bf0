// How deeply objects and arrays may nest in JSON text. The parser refuses deeper text as not
// valid JSON, so that no text can exhaust memory or time by nesting alone; the writer refuses a
// deeper tree (SetNamedValue can build one, or even a cycle), whose text could not be read back.
#pragma once

#include <cstddef>

namespace platform::json {

inline constexpr std::size_t kNestingLimit = 512;

}  // namespace platform::json
