// What one run of sysprops ended in, and how it is printed: for people, or as exactly one JSON
// object on standard output whatever happened (README, "JSON output").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component.h"

namespace sysprops_cli {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

enum class failure_kind {
    usage,        // the command line does not say what to do
    activation,   // SystemPropertiesHelperNative cannot be activated
    unreachable,  // the RPC client got no answer; nothing after it is tried
    operation,    // one operation failed; the others still ran
};

struct failure {
    failure_kind kind;
    std::string message;
    std::optional<HRESULT> hresult;
};

// One operation's outcome (or the text of --help or --version).
struct result_row {
    std::string operation;
    std::string label;  // its row in the status table
    std::string json;   // the value as JSON, "null" after a failure
    std::string text;   // the value for people
    std::optional<failure> error;
};

struct report {
    std::string command;  // empty when none was given
    bool table = false;   // status: the rows print as a table
    std::vector<result_row> rows;
    std::optional<failure> error;  // what kept the run from its operations

    int exit_status() const noexcept;
};

failure failure_of(const call_failure& call);
std::string failure_text(const failure& f);  // "PackageNotInstalledError (HRESULT 0x80004005)"
void print(const report& outcome, bool json);

std::string json_string(std::string_view utf8);
std::string json_value(const value& result);
std::string hresult_text(HRESULT hresult);  // 0x80004005

}  // namespace sysprops_cli
