// Named failures: what the service's result codes, and a response that cannot be parsed,
// become. Callers tell them apart by their message, the error name.
#pragma once

#include <string>
#include <string_view>

#include "wire/command_catalog.h"
#include "windows.h"

namespace sysprops::channel {

inline constexpr INT32 FailedToParseJsonCode = wire::result_code::failed_to_parse_json;

// The name of a result code: its error name for 0x20000001 to 0x20000009, else its signed
// decimal text.
std::u16string service_error_name(INT32 code);

// Fails with E_FAIL and the code's name as the message.
[[noreturn]] void ThrowServiceError(INT32 code);

}  // namespace sysprops::channel
