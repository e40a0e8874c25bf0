// The part of the command line that differs by platform: its own options, their defaults and
// the help text.
#pragma once

#include <getopt.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform_options.h"

namespace sysprops::platform_command_line {

// The codes of the platform's options start here.
inline constexpr int first_code = 100;

std::span<const option> options();

// Takes the value of the platform's option `code`; the message for a wrong value, or nullopt.
std::optional<std::string> take(int code, std::string_view value, platform_options& options);

// Fills in the defaults of what the command line left out.
void complete(platform_options& options);

// --help: the usage and the options, then, after the command ids, what else there is to know.
extern const char* const usage_options;
extern const char* const usage_notes;

}  // namespace sysprops::platform_command_line
