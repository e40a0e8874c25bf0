// The device profile as JSON text: what a person edits and what the service saves.
#pragma once

#include <string>
#include <string_view>

#include "device_profile.h"

namespace sysprops {

// Throws profile_error naming the first member that is missing or of the wrong kind.
device_state parse_profile(std::u16string_view text);
std::u16string format_profile(const device_state& state);

}  // namespace sysprops
