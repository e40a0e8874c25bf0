/*
 * Turns a result code into the message of an E_FAIL failure.
 */
#include "service_error.h"

#include <charconv>

#include "comkit/failure.h"

namespace sysprops::channel {

std::u16string service_error_name(INT32 code) {
    // Success has a row in the table too, but is kept out here: code 0 gives "0", not "Success".
    if (code != wire::result_code::success) {
        if (const auto name = wire::error_name(code)) return std::u16string(*name);
    }
    // The longest INT32, "-2147483648", takes 11 characters, so to_chars cannot run out of room
    // and its error code is not needed.
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, code).ptr;
    return std::u16string(digits, written);
}

void ThrowServiceError(INT32 code) { comkit::throw_failure(E_FAIL, service_error_name(code)); }

}  // namespace sysprops::channel
