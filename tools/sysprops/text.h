// UTF-8 (the terminal's) and UTF-16 (the runtime's), through the platform's conversion.
#pragma once

#include <string>
#include <string_view>

namespace sysprops_cli {

std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);

}  // namespace sysprops_cli
