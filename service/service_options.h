// The command line of sysprops-service.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "journal.h"
#include "logging/log.h"
#include "platform_options.h"

namespace sysprops {

// What the service does instead of answering one command, for tests of the client.
struct fault {
    enum class kind { code, malformed, delay, drop };
    kind what = kind::code;
    std::int32_t code = 0;               // kind::code: the result code to answer with
    std::chrono::milliseconds delay{0};  // kind::delay: waited before the usual answer
};

// What every platform takes, and (from platform_options) where the endpoint lives and whom it
// serves.
struct service_options : platform_options {
    std::string profile;
    std::string endpoint = "ZVSysInfoRpcEndpoint";
    // Sixteen workers served sixteen callers at once about a tenth faster than eight did: a
    // connection with a worker of its own does not wait behind another's.
    unsigned threads = 16;
    std::string journal;                                  // empty: no journal
    std::uint64_t journal_bound = default_journal_bound;  // bytes of one file; 0: never rotated
    std::map<std::uint32_t, fault> faults;                // by command id
    log::level log_level = log::level::info;
};

// Either the options, or the exit code to stop with after the text was printed.
using parsed_command_line = std::variant<service_options, int>;
parsed_command_line parse_command_line(int argc, char** argv);

// What main() does on every platform: parses the command line, sets the log's threshold and
// serves with the options. The exit status; 1, the reason logged, when `serve` throws.
int run_service(int argc, char** argv, int (*serve)(const service_options&));

}  // namespace sysprops
