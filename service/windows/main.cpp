// sysprops-service.exe: the simulated SystemPropertiesService behind a named pipe, run from a
// console or by the service control manager (--service); `install` and `uninstall` register it
// with the latter.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console_stop.h"
#include "device_profile.h"
#include "journal.h"
#include "logging/log.h"
#include "pipe_server.h"
#include "service_control.h"
#include "service_install.h"
#include "service_options.h"
#include "win32/text.h"

namespace {

namespace log = sysprops::log;

// Tells whoever waits for the service that it listens, and where.
void announce(const std::string& name) {
    log::info("listening on " + name);  // first: what readiness sets off comes after it in the log
    const std::string line = "listening on " + name + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

void serve_until(const sysprops::service_options& options, HANDLE stop,
                 const std::function<void(const std::string&)>& listening) {
    sysprops::device_profile profile(options.profile);
    sysprops::journal journal(options.journal, options.journal_bound);
    sysprops::pipe_server server(options, profile, journal);
    listening(server.name());
    server.run(stop);
}

int serve(const sysprops::service_options& options) {
    if (options.service_control) return sysprops::run_under_service_manager(options, serve_until);
    const sysprops::console_stop stop;
    serve_until(options, stop.event(), announce);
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

    if (argc > 1 && std::strcmp(pointers[1], "install") == 0) return sysprops::install_service(argc - 2, pointers.data() + 2);
    if (argc > 1 && std::strcmp(pointers[1], "uninstall") == 0) {
        return sysprops::uninstall_service(argc - 2, pointers.data() + 2);
    }
    return sysprops::run_service(argc, pointers.data(), serve);
}
