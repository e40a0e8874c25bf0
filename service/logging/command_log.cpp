#include "logging/command_log.h"

#include <cstdio>
#include <string>

#include "logging/log.h"
#include "wtf8.h"

namespace sysprops::log {

void command(std::uint32_t command_id, std::string_view caller, std::int32_t result_code,
             std::chrono::steady_clock::time_point started, std::u16string_view request) {
    if (!enabled(level::debug)) return;
    const std::chrono::steady_clock::duration took = std::chrono::steady_clock::now() - started;
    char outcome[64];
    std::snprintf(outcome, sizeof outcome, ": result 0x%08X in %.3f ms", static_cast<unsigned>(result_code),
                  std::chrono::duration<double, std::milli>(took).count());
    std::string line = "command " + std::to_string(command_id) + " from ";
    line += caller;
    line += outcome;
    if (!enabled(level::trace)) {
        write(level::debug, line);
        return;
    }
    write(level::trace, line + ", request " + to_file_text(request));
}

}  // namespace sysprops::log
