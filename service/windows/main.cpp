// sysprops-service.exe: the simulated SystemPropertiesService behind a named pipe.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console_stop.h"
#include "device_profile.h"
#include "journal.h"
#include "logging/log.h"
#include "pipe_server.h"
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

int serve(const sysprops::service_options& options) {
    const sysprops::console_stop stop;
    {
        sysprops::device_profile profile(options.profile);
        sysprops::journal journal(options.journal);
        sysprops::pipe_server server(options, profile, journal);
        announce(server.name());
        server.run(stop.event());
    }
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

    return sysprops::run_service(argc, pointers.data(), serve);
}
