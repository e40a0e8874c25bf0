// Numbers as JSON text. Reading refuses a number that double cannot hold (one that overflows,
// or one that is not zero but rounds to zero); a subnormal number that it can hold is kept.
// Writing gives an integral number of magnitude below 2^53 without a fraction or an exponent,
// and any other number in the shortest form that reads back to exactly the same double.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform::json {

// `text` is a number as the JSON grammar has it (the parser has checked that).
std::optional<double> read_number(std::u16string_view text);

struct number_text {
    char16_t units[32];
    std::size_t length;
    std::u16string_view view() const noexcept { return {units, length}; }
};

// `number` is finite.
number_text write_number(double number) noexcept;

}  // namespace platform::json
