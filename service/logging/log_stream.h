// What the log needs of the system: the time, and stderr written with one call per line.
#pragma once

#include <string>
#include <string_view>

namespace sysprops::log::stream {

// Appends the UTC time to the millisecond and a space: "2026-01-31T12:00:00.000Z ".
void append_time(std::string& line);

// Writes `line` with as few calls as the system allows; nowhere to log must not stop the service.
void write_stderr(std::string_view line);

}  // namespace sysprops::log::stream
