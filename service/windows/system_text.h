// Text at the system's calls: the service keeps UTF-8, the W functions take UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace sysprops {

// Throws std::runtime_error for text that is not UTF-8.
std::wstring wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

// The system's message for an error code, with the code: "Access denied. (error 5)".
std::string error_text(DWORD error);
inline std::string last_error_text() { return error_text(::GetLastError()); }

}  // namespace sysprops
