// The operations as commands, one row each from the command catalogue, naming the statics member
// and its twin.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "component.h"

namespace sysprops_cli {

using argument_list = std::span<const std::string>;

struct operation {
    std::string_view command;                      // kebab-case, e.g. "set-key"
    std::span<const std::string_view> parameters;  // their names in help, e.g. {"KEY"}
    std::string_view summary;                      // one line in the list of commands
    std::string_view details;                      // more for the command's own help; may be empty
    std::string_view label;                        // its row in `status`; empty for actions and keyed queries
    // Reads the arguments as the member's parameters; throws usage_error for one that does not fit.
    void (*check)(argument_list arguments);
    outcome<value> (*run)(const component& target, argument_list arguments);
    // The result for people: a query's value, or what an action did.
    std::string (*describe)(const value& result, argument_list arguments);
};

std::span<const operation> all_operations() noexcept;
const operation* find_operation(std::string_view command) noexcept;

// An argument that does not read as its parameter.
struct usage_error {
    std::string message;
    std::string command{};  // the command it concerns, once known
};

}  // namespace sysprops_cli
