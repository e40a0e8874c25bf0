// sysprops: asks the system service through SystemPropertiesNativeSDK, as an application does.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "component.h"
#include "operations.h"
#include "output.h"
#include "roapi.h"
#include "text.h"

namespace sysprops_cli {
namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

struct options {
    bool use_twins = false;
    bool json = false;
    bool help = false;
    std::string command;
    std::vector<std::string> arguments;
};

void print_usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: sysprops [--async] [--json] COMMAND [ARGUMENT...]\n"
                 "       sysprops help [COMMAND]\n\n"
                 "Asks the system service through SystemPropertiesNativeSDK.\n\n"
                 "Options:\n"
                 "  --async    call each operation through its asynchronous twin\n"
                 "  --json     print machine-readable JSON\n"
                 "  -h, --help show this help, or a command's with COMMAND --help\n\n"
                 "Commands:\n"
                 "  %-28s %s\n",
                 "status", "every query without arguments, as a table");
    for (const auto& entry : all_operations()) {
        std::string call(entry.command);
        if (!entry.parameters.empty()) {
            call += ' ';
            call += entry.parameters;
        }
        if (call.size() > 28) {
            std::fprintf(to, "  %s\n  %-28s %.*s\n", call.c_str(), "", static_cast<int>(entry.summary.size()),
                         entry.summary.data());
        } else {
            std::fprintf(to, "  %-28s %.*s\n", call.c_str(), static_cast<int>(entry.summary.size()), entry.summary.data());
        }
    }
    std::fprintf(to, "\nExit status: 0 on success, 1 when an operation fails, 2 on a usage error.\n");
}

int print_command_help(std::string_view command) {
    if (command == "status") {
        std::printf("Usage: sysprops [--async] [--json] status\n\nRuns every query without arguments and prints an "
                    "aligned table; exits 1 if any of them fails.\n");
        return exit_ok;
    }
    const operation* entry = find_operation(command);
    if (!entry) {
        std::fprintf(stderr, "sysprops: unknown command '%.*s'; see 'sysprops --help'\n",
                     static_cast<int>(command.size()), command.data());
        return exit_usage;
    }
    std::printf("Usage: sysprops [--async] [--json] %.*s%s%.*s\n\n%.*s\n", static_cast<int>(entry->command.size()),
                entry->command.data(), entry->parameters.empty() ? "" : " ",
                static_cast<int>(entry->parameters.size()), entry->parameters.data(),
                static_cast<int>(entry->summary.size()), entry->summary.data());
    return exit_ok;
}

void append_member(std::string& object, std::string_view name, const std::string& member) {
    if (object.size() > 1) object += ',';
    object += json_string(name);
    object += ':';
    object += member;
}

int run_status(const component& target, bool json) {
    int status = exit_ok;
    std::string rows = "{";
    for (const auto& entry : all_operations()) {
        if (entry.label.empty()) continue;
        const auto result = entry.run(target, {});
        if (const auto* failure = std::get_if<call_failure>(&result)) {
            status = exit_failed;
            if (json) {
                std::string member = "{\"error\":";
                member += failure_json(*failure);
                member += '}';
                append_member(rows, entry.command, member);
            } else {
                std::printf("%-24.*s failed: %s\n", static_cast<int>(entry.label.size()), entry.label.data(),
                            failure_text(*failure).c_str());
            }
            continue;
        }
        const auto& answer = std::get<value>(result);
        if (json) {
            append_member(rows, entry.command, json_value(answer));
        } else {
            std::printf("%-24.*s %s\n", static_cast<int>(entry.label.size()), entry.label.data(),
                        entry.describe(answer).c_str());
        }
    }
    if (json) std::printf("%s}\n", rows.c_str());
    return status;
}

int run_operation(const component& target, const operation& entry, const std::vector<std::string>& arguments,
                  bool json) {
    const auto result = entry.run(target, arguments);
    if (const auto* failure = std::get_if<call_failure>(&result)) {
        if (json) {
            std::printf("{\"command\":%s,\"error\":%s}\n", json_string(entry.command).c_str(), failure_json(*failure).c_str());
        } else {
            std::fprintf(stderr, "sysprops: %.*s: %s\n", static_cast<int>(entry.command.size()), entry.command.data(),
                         failure_text(*failure).c_str());
        }
        return exit_failed;
    }
    const auto& answer = std::get<value>(result);
    if (json) {
        std::printf("{\"command\":%s,\"result\":%s}\n", json_string(entry.command).c_str(), json_value(answer).c_str());
    } else {
        std::printf("%s\n", entry.describe(answer).c_str());
    }
    return exit_ok;
}

int run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (const auto at = first_invalid_utf8(word)) {
            std::fprintf(stderr, "sysprops: argument %d is not valid UTF-8 (at byte %zu of '%s'); arguments must be UTF-8 text\n",
                         i, *at + 1, escaped_bytes(word).c_str());
            return exit_usage;
        }
    }
    options chosen;
    bool only_arguments = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (!only_arguments && chosen.command.empty() && word == "--async") {
            chosen.use_twins = true;
        } else if (!only_arguments && word == "--json" && chosen.command.empty()) {
            chosen.json = true;
        } else if (!only_arguments && (word == "-h" || word == "--help")) {
            chosen.help = true;
        } else if (!only_arguments && word == "--") {
            only_arguments = true;
        } else if (!only_arguments && chosen.command.empty() && word.size() > 1 && word[0] == '-') {
            std::fprintf(stderr, "sysprops: unknown option '%s'; see 'sysprops --help'\n", argv[i]);
            return exit_usage;
        } else if (chosen.command.empty()) {
            chosen.command = word;
        } else {
            chosen.arguments.emplace_back(word);
        }
    }
    if (chosen.command == "help") {
        if (chosen.arguments.empty()) {
            print_usage(stdout);
            return exit_ok;
        }
        return print_command_help(chosen.arguments[0]);
    }
    if (chosen.help) {
        if (chosen.command.empty()) {
            print_usage(stdout);
            return exit_ok;
        }
        return print_command_help(chosen.command);
    }
    if (chosen.command.empty()) {
        print_usage(stderr);
        return exit_usage;
    }
    const operation* entry = chosen.command == "status" ? nullptr : find_operation(chosen.command);
    if (chosen.command != "status" && !entry) {
        std::fprintf(stderr, "sysprops: unknown command '%s'; see 'sysprops --help'\n", chosen.command.c_str());
        return exit_usage;
    }
    const std::size_t expected = entry ? entry->arity : 0;
    if (chosen.arguments.size() != expected) {
        std::fprintf(stderr, "sysprops: %s takes %zu argument%s, not %zu; see 'sysprops %s --help'\n",
                     chosen.command.c_str(), expected, expected == 1 ? "" : "s", chosen.arguments.size(),
                     chosen.command.c_str());
        return exit_usage;
    }

    component target = component::activate();
    target.use_twins = chosen.use_twins;
    return entry ? run_operation(target, *entry, chosen.arguments, chosen.json) : run_status(target, chosen.json);
}

}  // namespace
}  // namespace sysprops_cli

int main(int argc, char** argv) {
    const HRESULT initialized = RoInitialize(RO_INIT_MULTITHREADED);
    int status = 0;
    try {
        status = sysprops_cli::run(argc, argv);
    } catch (const sysprops_cli::usage_error& error) {
        std::fprintf(stderr, "sysprops: %s\n", error.message.c_str());
        status = 2;
    } catch (const sysprops_cli::call_failure& failure) {
        std::fprintf(stderr, "sysprops: cannot activate SystemPropertiesHelperNative: %s\n",
                     sysprops_cli::failure_text(failure).c_str());
        status = 1;
    }
    if (SUCCEEDED(initialized)) RoUninitialize();
    return status;
}
