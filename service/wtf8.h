// Files of the service (profile, journal) are UTF-8; an unpaired surrogate, which UTF-8 cannot
// hold, is written in the generalized three-byte form, so that every string survives a save.
#pragma once

#include <string>
#include <string_view>

namespace sysprops {

std::string to_file_text(std::u16string_view text);
// Ill-formed bytes become U+FFFD.
std::u16string from_file_text(std::string_view bytes);

}  // namespace sysprops
