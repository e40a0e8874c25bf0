// The log line of one handled command: at debug its id, the caller's uid, the result code and
// how long it took; at trace its request text as well.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string_view>

namespace sysprops::log {

void command(std::uint32_t command_id, uid_t caller, std::int32_t result_code,
             std::chrono::steady_clock::duration took, std::u16string_view request);

}  // namespace sysprops::log
