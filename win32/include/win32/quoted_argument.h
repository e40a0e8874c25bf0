// One argument quoted for a command line so that the child's CommandLineToArgvW (or its C
// runtime) reads it back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

std::wstring quoted_argument(std::wstring_view argument);

}  // namespace win32
