#include "text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace platform::json {

namespace {

constexpr double kTwoToThe53 = 9007199254740992.0;

}  // namespace

std::optional<double> read_number(std::u16string_view text) {
    // The grammar admits only ASCII, and from_chars reads narrow text.
    char small[64];
    std::string large;
    char* narrow = small;
    if (text.size() > sizeof small) {
        large.resize(text.size());
        narrow = large.data();
    }
    for (std::size_t at = 0; at < text.size(); ++at) narrow[at] = static_cast<char>(text[at]);

    double number = 0;
    const auto [end, error] = std::from_chars(narrow, narrow + text.size(), number);
    // out of range: an overflow, or a nonzero number that rounds to zero
    if (error != std::errc{} || end != narrow + text.size()) return std::nullopt;
    return number;
}

number_text write_number(double number) noexcept {
    char narrow[sizeof number_text::units / sizeof(char16_t)];
    char* end = narrow;
    if (std::trunc(number) == number && std::fabs(number) < kTwoToThe53) {
        if (std::signbit(number) && number == 0) *end++ = '-';  // keeps the sign of a negative zero
        end = std::to_chars(end, std::end(narrow), static_cast<std::int64_t>(number)).ptr;
    } else {
        end = std::to_chars(end, std::end(narrow), number).ptr;
    }
    number_text text{};
    for (const char* at = narrow; at != end; ++at) text.units[text.length++] = static_cast<char16_t>(*at);
    return text;
}

}  // namespace platform::json
