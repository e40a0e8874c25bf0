// The device profile as JSON text: what a person edits and what the service saves. Members
// that the service does not read are kept, as written and where they stood.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device_profile.h"

namespace sysprops {

// The text of the file's bytes; throws profile_error naming the line of the first byte that is
// not UTF-8.
std::u16string decode_profile(std::string_view bytes);

// Throws profile_error naming the line and the key at fault. What is worth telling about
// members that are kept without being read goes to `notes`.
device_state parse_profile(std::u16string_view text, std::vector<std::string>* notes = nullptr);

std::u16string format_profile(const device_state& state);

}  // namespace sysprops
