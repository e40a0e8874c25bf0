// Text for failure messages: UTF-16 made readable and HRESULTs in the form the platform prints.
#pragma once

#include <string>
#include <string_view>

#include "windows.h"

namespace test_support {

// Whether a backslash stays as it is or is escaped like a non-ASCII unit; escaping it keeps a
// literal "\u0041" in the text apart from an escaped unit.
enum class backslash { as_is, escaped };

// Printable ASCII as it is, every other unit as \uXXXX.
std::string printable(std::u16string_view units, backslash mode = backslash::as_is);

// "0x%08X".
std::string hex(HRESULT hr);

}  // namespace test_support
