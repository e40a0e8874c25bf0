// sysprops-service.exe: the simulated SystemPropertiesService behind a named pipe, run from a
// console or by the service control manager (--service); `install` and `uninstall` register it
// with the latter.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console_stop.h"
#include "device_profile.h"
#include "journal.h"
#include "listener.h"
#include "logging/log.h"
#include "service_control.h"
#include "service_install.h"
#include "service_options.h"
#include "win32/text.h"

namespace {

namespace log = sysprops::log;

void serve_until(const sysprops::service_options& options, HANDLE stop,
                 const std::function<void(const std::string&)>& listening) {
    sysprops::device_profile profile(options.profile);
    sysprops::journal journal(options.journal, options.journal_bound);
    sysprops::listening_endpoint endpoint = sysprops::listen_at_endpoint(options);
    listening(endpoint.where());
    sysprops::serve_connections(endpoint, stop, options, profile, journal);
}

int serve(const sysprops::service_options& options) {
    if (options.service_control) return sysprops::run_under_service_manager(options, serve_until);
    const sysprops::console_stop stop;
    serve_until(options, stop.event(), [](const std::string& where) { sysprops::announce_listening(where); });
    log::info("stopped");
    stop.stopped();
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The same bytes as on Linux: lines end in LF, in the help as in the log.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(win32::narrow(argv[i]));
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    if (argc > 1 && std::strcmp(pointers[1], "install") == 0)
        return sysprops::install_service(argc - 2, pointers.data() + 2);
    if (argc > 1 && std::strcmp(pointers[1], "uninstall") == 0) {
        return sysprops::uninstall_service(argc - 2, pointers.data() + 2);
    }
    return sysprops::run_service(argc, pointers.data(), serve);
}
