// The service as the service control manager runs it (--service): ServiceMain registers its
// control handler at once, reports START_PENDING, RUNNING once the pipe listens, and on STOP or
// SHUTDOWN STOP_PENDING, then STOPPED with an exit code that says why. A service has no
// console: its log goes to a file beside its profile, in the same line format.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "service_options.h"

namespace sysprops {

// What the control manager's service is told when it stopped by itself (ERROR_SERVICE_SPECIFIC_ERROR).
enum class service_failure : DWORD {
    cannot_start = 1,    // the log, profile, journal or pipe could not be opened
    failed_serving = 2,  // the server failed after it had listened
};

// Serves with `options` until `stop` is set, calling `listening` with the pipe's name once clients
// can connect; throws what keeps it from serving.
using serve_until_function = std::function<void(const service_options& options, HANDLE stop,
                                                const std::function<void(const std::string&)>& listening)>;

// Hands this process to the control manager (StartServiceCtrlDispatcherW), whose service then
// runs `serve`. The process's exit code: 0 once the service has stopped, 1 when this process was
// not started by the control manager (the reason printed).
int run_under_service_manager(const service_options& options, serve_until_function serve);

// Where the service logs under the control manager: sysprops-service.log beside the profile.
std::string service_log_path(const std::string& profile);

}  // namespace sysprops
