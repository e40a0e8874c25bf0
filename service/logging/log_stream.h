// What the log needs of the system: stderr written with one call per line.
#pragma once

#include <string_view>

namespace sysprops::log::stream {

// Writes `line` with as few calls as the system allows; nowhere to log must not stop the service.
void write_stderr(std::string_view line);

}  // namespace sysprops::log::stream
