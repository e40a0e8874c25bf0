#include "logging/log_stream.h"

#include <windows.h>

#include <climits>

#include "logging/log.h"

namespace sysprops::log {

namespace stream {

void write_stderr(std::string_view rest) {
    const HANDLE stream = ::GetStdHandle(STD_ERROR_HANDLE);
    // A process may have no standard error at all; its log text is then dropped.
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;
    while (!rest.empty()) {
        DWORD written = 0;
        const DWORD size = rest.size() > INT_MAX ? INT_MAX : static_cast<DWORD>(rest.size());
        if (!::WriteFile(stream, rest.data(), size, &written, nullptr) || written == 0) return;
        // One call may take only part of the text, so the loop goes on with the remainder.
        rest.remove_prefix(written);
    }
}

}  // namespace stream

bool stderr_is_journal() { return false; }  // no journald on Windows

}  // namespace sysprops::log
