#include "service_error.h"

#include <charconv>

#include "comkit/failure.h"

namespace sysprops::channel {

std::u16string service_error_name(INT32 code) {
    const std::uint32_t offset = static_cast<std::uint32_t>(code) - 0x20000001u;
    if (offset <= 8) return std::u16string(service_error_names[offset + 1]);
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, code).ptr;
    return std::u16string(digits, written);
}

void ThrowServiceError(INT32 code) { comkit::throw_failure(E_FAIL, service_error_name(code)); }

}  // namespace sysprops::channel
