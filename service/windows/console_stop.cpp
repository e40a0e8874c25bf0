#include "console_stop.h"

#include <atomic>
#include <stdexcept>

#include "logging/log.h"
#include "win32/error_text.h"

namespace sysprops {
namespace {

// Windows gives a close handler 5 s before it ends the process.
constexpr DWORD close_wait_ms = 4000;

std::atomic<const console_stop*> installed{nullptr};
HANDLE stopped_event = nullptr;  // set with `installed`, read only by the handler

BOOL WINAPI on_console_event(DWORD event) {
    const console_stop* stop = installed.load();
    if (!stop) return FALSE;
    const char* name = event == CTRL_C_EVENT       ? "CTRL_C_EVENT"
                       : event == CTRL_BREAK_EVENT ? "CTRL_BREAK_EVENT"
                       : event == CTRL_CLOSE_EVENT ? "CTRL_CLOSE_EVENT"
                                                   : nullptr;
    if (!name) return FALSE;  // log-off and shutdown concern services of the service manager
    log::info(std::string("stopping on ") + name);
    ::SetEvent(stop->event());
    if (event == CTRL_CLOSE_EVENT) ::WaitForSingleObject(stopped_event, close_wait_ms);
    return TRUE;
}

}  // namespace

console_stop::console_stop() : m_stop(win32::make_event()), m_stopped(win32::make_event()) {
    stopped_event = m_stopped.get();
    installed.store(this);
    // A process started with CREATE_NEW_PROCESS_GROUP ignores Ctrl+C until it asks for it again.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) {
        installed.store(nullptr);
        throw std::runtime_error("cannot watch the console for Ctrl+C: " + win32::last_error_text());
    }
}

console_stop::~console_stop() {
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    installed.store(nullptr);
}

}  // namespace sysprops
