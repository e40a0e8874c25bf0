// The help texts, laid out for the width they are shown in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sysprops_cli {

std::string general_help(std::size_t columns);
// The help of one command (status, help or an operation); empty when there is no such command.
std::string command_help(std::string_view command, std::size_t columns);
std::string version_text();

}  // namespace sysprops_cli
