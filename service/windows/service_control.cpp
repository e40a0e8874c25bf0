#include "service_control.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "logging/log.h"
#include "security_descriptor.h"
#include "served_accounts.h"
#include "win32/error_text.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace sysprops {
namespace {

// How long the control manager is told to wait for the next report while starting or stopping.
constexpr DWORD start_wait_hint_ms = 30000;
constexpr DWORD stop_wait_hint_ms = 15000;

// What ServiceMain and the control handler share; ServiceMain takes no argument of ours.
struct service_state {
    const service_options* options = nullptr;
    serve_until_function serve;
    int exit_code = 1;  // of the process: 0 once the service has stopped on request
    std::mutex mutex;   // SetServiceStatus from ServiceMain and the handler, one at a time
    SERVICE_STATUS_HANDLE handle = nullptr;
    SERVICE_STATUS status{};
    win32::unique_handle stop;
};

service_state state;

void report(DWORD current, DWORD wait_hint = 0, DWORD exit_code = NO_ERROR, DWORD specific = 0) {
    const std::lock_guard lock(state.mutex);
    SERVICE_STATUS& s = state.status;
    s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s.dwCurrentState = current;
    // Stop and shutdown are taken only while it runs: before, nothing listens yet to be ended.
    s.dwControlsAccepted = current == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    s.dwWin32ExitCode = exit_code;
    s.dwServiceSpecificExitCode = specific;
    const bool pending = current == SERVICE_START_PENDING || current == SERVICE_STOP_PENDING;
    s.dwCheckPoint = pending ? s.dwCheckPoint + 1 : 0;
    s.dwWaitHint = wait_hint;
    ::SetServiceStatus(state.handle, &s);
}

DWORD WINAPI on_control(DWORD control, DWORD, void*, void*) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            // The handler returns at once; ServiceMain's thread ends the server and reports STOPPED.
            log::info(control == SERVICE_CONTROL_STOP ? "stopping on SERVICE_CONTROL_STOP"
                                                      : "stopping on SERVICE_CONTROL_SHUTDOWN");
            report(SERVICE_STOP_PENDING, stop_wait_hint_ms);
            ::SetEvent(state.stop.get());
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE: return NO_ERROR;
        default: return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// The service's log file, made the process's stderr, which the log writes to. Appended to; a new
// one is the service's account's, readable by Administrators too where it is a system service.
win32::unique_handle open_log(const service_options& options) {
    std::vector<security_descriptor::grant> grants{{own_user_sid(), FILE_ALL_ACCESS}};
    if (options.system) grants.push_back({administrators_sid, FILE_GENERIC_READ});
    security_descriptor security(grants);
    const std::string path = service_log_path(options.profile);
    win32::unique_handle file(::CreateFileW(win32::wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            security.attributes(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::runtime_error("cannot open the log " + path + ": " + win32::last_error_text());
    ::SetStdHandle(STD_ERROR_HANDLE, file.get());
    return file;
}

void WINAPI service_main(DWORD argc, wchar_t** argv) {
    const std::wstring name = argc > 0 && argv[0] ? argv[0] : L"";
    state.handle = ::RegisterServiceCtrlHandlerExW(name.c_str(), on_control, nullptr);
    if (!state.handle) return;  // nothing to report to
    report(SERVICE_START_PENDING, start_wait_hint_ms);
    win32::unique_handle log_file;
    DWORD exit_code = NO_ERROR;
    service_failure failure = service_failure::cannot_start;
    try {
        state.stop = win32::make_event();
        log_file = open_log(*state.options);
        log::info("starting as service " + win32::narrow(name));
        state.serve(*state.options, state.stop.get(), [&](const std::string& pipe) {
            log::info("listening on " + pipe);
            failure = service_failure::failed_serving;
            report(SERVICE_RUNNING);
        });
        log::info("stopped");
    } catch (const std::exception& e) {
        log::error(e.what());
        exit_code = ERROR_SERVICE_SPECIFIC_ERROR;
    }
    ::SetStdHandle(STD_ERROR_HANDLE, nullptr);
    log_file.reset();
    state.exit_code = exit_code == NO_ERROR ? 0 : 1;
    // The last call: the control manager may end the process once it has it.
    report(SERVICE_STOPPED, 0, exit_code, exit_code == NO_ERROR ? 0 : static_cast<DWORD>(failure));
}

}  // namespace

std::string service_log_path(const std::string& profile) {
    const auto separator = profile.find_last_of("\\/");
    const std::string folder = separator == std::string::npos ? std::string(".\\") : profile.substr(0, separator + 1);
    return folder + "sysprops-service.log";
}

int run_under_service_manager(const service_options& options, serve_until_function serve) {
    state.options = &options;
    state.serve = std::move(serve);
    wchar_t no_name[] = L"";  // a service of its own process: the control manager ignores the name
    const SERVICE_TABLE_ENTRYW services[] = {{no_name, service_main}, {nullptr, nullptr}};
    const bool dispatched = ::StartServiceCtrlDispatcherW(services) != FALSE;
    const DWORD error = ::GetLastError();
    // A dispatcher that returns having run no ServiceMain started no service either.
    if (!dispatched || !state.handle) {
        log::error(
            "--service is for the service control manager, which starts the service so (install "
            "registers it): " +
            (dispatched ? std::string("no service was started")
                        : "StartServiceCtrlDispatcherW: " + win32::error_text(error)));
        return 1;
    }
    return state.exit_code;
}

}  // namespace sysprops
