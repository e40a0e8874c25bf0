// The log line of one handled command: at debug its id, the caller, the result code and how long
// it took since `started` (the clock is read only when the line is written); at trace its request
// text as well.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace sysprops::log {

// `caller` names who sent it as the transport knows them: "uid 1000", "user S-1-5-21-...".
void command(std::uint32_t command_id, std::string_view caller, std::int32_t result_code,
             std::chrono::steady_clock::time_point started, std::u16string_view request);

}  // namespace sysprops::log
