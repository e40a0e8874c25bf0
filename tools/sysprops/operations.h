// The sixteen operations as subcommands, and how their results read.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "component.h"

namespace sysprops_cli {

struct operation {
    std::string_view command;                 // kebab-case subcommand
    std::string_view parameters;              // for help, e.g. "KEY"
    std::string_view summary;
    std::string_view label;                   // its row in `status`; empty for actions and keyed queries
    std::size_t arity;
    outcome<value> (*run)(const component&, const std::vector<std::string>& arguments);
    std::string (*describe)(const value&);    // the value for people
};

std::span<const operation> all_operations() noexcept;
const operation* find_operation(std::string_view command) noexcept;

// Thrown for an argument that does not read as its parameter.
struct usage_error {
    std::string message;
};

std::string describe_plain(const value& result);

}  // namespace sysprops_cli
