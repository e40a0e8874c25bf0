// The system's message for an error code, as this project's messages carry it.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

// UTF-8, without the system's closing full stop, with the code: "Access is denied (error 5)";
// "error 1234" when the system has no text for it.
std::string error_text(DWORD error);
inline std::string last_error_text() { return error_text(::GetLastError()); }

}  // namespace win32
