// Numbers on the command line: the whole text or nothing.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace sysprops {

// Base 16 takes an optional 0x.
template <typename Number>
std::optional<Number> number(std::string_view text, int base = 10) {
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
    Number value{};
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc{} || at != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace sysprops
