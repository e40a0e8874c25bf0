// UTF-8 (the terminal's) and UTF-16 (the runtime's), through the platform's conversion.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sysprops_cli {

std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);

// Where the first ill-formed sequence starts (overlong forms, surrogates, values above U+10FFFF
// and cut-off sequences included), or nothing when the text is well-formed UTF-8. The platform's
// conversion would replace such bytes, and two different arguments would reach the service as
// the same text.
std::optional<std::size_t> first_invalid_utf8(std::string_view text) noexcept;

// The bytes as a person can read them back: printable ASCII as it is, the rest as \xHH.
std::string escaped_bytes(std::string_view text);

}  // namespace sysprops_cli
