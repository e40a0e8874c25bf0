// The service's commands: a command id and its request text in, a result code and a response
// text out, every answer drawn from the device profile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "device_profile.h"

namespace sysprops {

inline constexpr std::u16string_view service_name = u"SystemPropertiesService";

struct command_result {
    std::int32_t code = 0;
    std::u16string response;  // a JSON object with a member "result" when code is 0, else empty
};

// Whether the command may change the profile (and so must not run before its journal line is
// written).
bool may_change_profile(std::uint32_t command_id);

command_result run_command(device_profile& profile, std::u16string_view service, std::uint32_t command_id,
                           std::u16string_view request);

}  // namespace sysprops
