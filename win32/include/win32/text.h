// Text at the system's calls: this project keeps UTF-8, the W functions take UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

// Throws std::runtime_error for text that is not UTF-8.
std::wstring wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

}  // namespace win32
