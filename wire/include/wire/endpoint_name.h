// The names under which endpoints are found, on every platform: an endpoint name, and on
// Windows the prefix of its pipe that keeps test worlds apart as the runtime folder does on Linux.
#pragma once

#include <string>
#include <string_view>

namespace zvrpc {

// A plain file name: letters, digits, '_', '-', '.', not starting with '.'. Anything else could
// name another path than the endpoint's socket or pipe.
bool is_endpoint_name(std::u16string_view name);
bool is_endpoint_name(std::string_view name);

// Empty, or letters, digits, '_', '-' and '.' only.
bool is_pipe_prefix(std::u16string_view prefix);
bool is_pipe_prefix(std::string_view prefix);

// \\.\pipe\<prefix><endpoint>; both must have passed the checks above.
std::u16string pipe_path(std::u16string_view prefix, std::u16string_view endpoint);

}  // namespace zvrpc
