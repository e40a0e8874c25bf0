#include "logging/command_log.h"

#include <cstdio>

#include "logging/log.h"
#include "wtf8.h"

namespace sysprops::log {

void command(std::uint32_t command_id, uid_t caller, std::int32_t result_code,
             std::chrono::steady_clock::duration took, std::u16string_view request) {
    if (!enabled(level::debug)) return;
    char line[128];
    std::snprintf(line, sizeof line, "command %u from uid %u: result 0x%08X in %.3f ms", command_id,
                  static_cast<unsigned>(caller), static_cast<unsigned>(result_code),
                  std::chrono::duration<double, std::milli>(took).count());
    if (!enabled(level::trace)) {
        write(level::debug, line);
        return;
    }
    write(level::trace, std::string(line) + ", request " + to_file_text(request));
}

}  // namespace sysprops::log
