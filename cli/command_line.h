// What the words of the command line ask for.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sysprops_cli {

struct request {
    bool json = false;
    bool use_twins = false;
    bool help = false;
    bool version = false;
    std::string command;  // empty when none was given
    std::vector<std::string> arguments;
};

// `words` are the command line's, the program's name first. Throws usage_error for words that
// do not make a request; `json` is settled first, so that even a refused command line is
// answered in the form it asked for.
request read_command_line(const std::vector<std::string>& words, bool& json);

// Every command the client takes: status, help and the operations.
std::span<const std::string_view> command_names();

}  // namespace sysprops_cli
