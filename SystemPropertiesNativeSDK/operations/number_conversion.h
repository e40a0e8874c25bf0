// Conversions of the service's numbers (doubles) to integers, defined for every double.
#pragma once

#include <cmath>
#include <cstdint>

namespace sysprops::operations {

// Truncates toward zero; a truncation outside the 32-bit range, an infinity or NaN gives
// INT32_MIN, as the processor's own conversion does.
inline std::int32_t truncate_to_int32(double number) noexcept {
    const double truncated = std::trunc(number);
    if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) return INT32_MIN;
    return static_cast<std::int32_t>(truncated);
}

}  // namespace sysprops::operations
