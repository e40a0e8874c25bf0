// Text as Windows processes take it: UTF-8 to UTF-16 and back, and one argument quoted for a
// command line so that the child's CommandLineToArgvW (or its C runtime) reads it back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace e2e {

std::wstring wide_of(std::string_view utf8);
std::string utf8_of(std::wstring_view utf16);
std::wstring quoted_argument(std::wstring_view argument);

}  // namespace e2e
