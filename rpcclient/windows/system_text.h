// The system's texts as the client's messages carry them: UTF-8.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zvrpc {

std::string utf8_of(std::wstring_view text);

// The system's text for an error code, with its number: "Access is denied (error 5)".
std::string system_message(DWORD error);

}  // namespace zvrpc
