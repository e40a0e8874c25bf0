// sysprops-service: the simulated SystemPropertiesService behind a local RPC endpoint.
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <variant>

#include "device_profile.h"
#include "journal.h"
#include "protocol/runtime_dir.h"
#include "rpc_server.h"
#include "runtime_folder.h"
#include "service_options.h"

namespace {

// Stop signals arrive through a descriptor that the accepting loop watches; every thread blocks
// them, so none is interrupted in the middle of a command.
zvrpc::unique_fd stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Threads inherit the mask, so this must run before the server starts its workers; a thread
    // without it could take the signal and end the process.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Writing to a client that has gone then fails with EPIPE instead of killing the service.
    std::signal(SIGPIPE, SIG_IGN);
    return zvrpc::unique_fd(::signalfd(-1, &set, SFD_CLOEXEC));
}

int serve(const sysprops::service_options& options) {
    sysprops::device_profile profile(options.profile);
    sysprops::journal journal(options.journal);
    const zvrpc::unique_fd signals = stop_signals();
    if (!signals) throw std::runtime_error("cannot watch for stop signals");
    sysprops::prepare_runtime_folder(options.runtime_dir);
    const std::string path = zvrpc::socket_path(options.runtime_dir, options.endpoint);
    const zvrpc::unique_fd listener = sysprops::listen_at(path);
    {
        // The inner block destroys the server, with its threads ended, before the socket file is
        // removed.
        sysprops::rpc_server server(options, profile, journal);
        // The socket listens already, so whoever waits for this line can connect at once; the
        // flush matters when stdout is a pipe, which is fully buffered.
        std::printf("listening on %s\n", path.c_str());
        std::fflush(stdout);
        server.run(listener.get(), signals.get());
    }
    ::unlink(path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const sysprops::parsed_command_line parsed = sysprops::parse_command_line(argc, argv);
    // The int alternative means that nothing is to be served, and holds the exit code.
    if (const int* exit_code = std::get_if<int>(&parsed)) return *exit_code;
    try {
        return serve(std::get<sysprops::service_options>(parsed));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sysprops-service: %s\n", e.what());
        return 1;
    }
}
