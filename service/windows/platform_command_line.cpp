#include "platform_command_line.h"

#include <stdexcept>

#include "wire/endpoint_name.h"
#include "security_descriptor.h"
#include "served_accounts.h"

namespace sysprops::platform_command_line {
namespace {

enum { pipe_prefix = first_code, allow_sid, deny_sid, system, service_control };

const option windows_options[] = {
    {"pipe-prefix", required_argument, nullptr, pipe_prefix}, {"allow-sid", required_argument, nullptr, allow_sid},
    {"deny-sid", required_argument, nullptr, deny_sid},       {"system", no_argument, nullptr, system},
    {"service", no_argument, nullptr, service_control},
};

}  // namespace

std::span<const option> options() { return windows_options; }

std::optional<std::string> take(int code, std::string_view value, platform_options& options) {
    switch (code) {
        case pipe_prefix:
            if (!zvrpc::is_pipe_prefix(value)) {
                return "--pipe-prefix: not letters, digits, '_', '-' and '.' only: " + std::string(value);
            }
            options.pipe_prefix = value;
            return std::nullopt;
        case allow_sid:
        case deny_sid: {
            const std::optional<std::string> sid = canonical_sid(value);
            if (!sid)
                return std::string(code == allow_sid ? "--allow-sid" : "--deny-sid") +
                       ": not a SID (S-1-...): " + std::string(value);
            add_once(code == allow_sid ? options.allowed_sids : options.denied_sids, *sid);
            return std::nullopt;
        }
        case system: options.system = true; return std::nullopt;
        case service_control: options.service_control = true; return std::nullopt;
    }
    return "unknown option";
}

void complete(platform_options& options) {
    served_accounts served = whom_to_serve(own_user_sid(), options.system, options.allowed_sids);
    options.system = served.system;
    options.allowed_sids = std::move(served.allowed);
}

const char* const usage_options =
    "Usage: sysprops-service --profile FILE [OPTION]...\n"
    "       sysprops-service install [--name NAME] [--start auto|demand] --profile FILE\n"
    "                        [OPTION]...\n"
    "       sysprops-service uninstall [--name NAME]\n"
    "Simulated SystemPropertiesService: answers RPC commands from a device profile.\n"
    "\n"
    "  --profile FILE       device profile (JSON, see docs/profile.md); changes are saved\n"
    "                       back to it, through a new file that replaces it\n"
    "  --endpoint NAME      endpoint to listen at (default: ZVSysInfoRpcEndpoint)\n"
    "  --pipe-prefix TEXT   listen at \\\\.\\pipe\\<TEXT><NAME>, to keep test worlds apart\n"
    "                       (letters, digits, '_', '-', '.'; default: none)\n"
    "  --system             serve the applications of every local user (Authenticated\n"
    "                       Users); the default when it runs as LocalSystem,\n"
    "                       LocalService, NetworkService or a service SID\n"
    "  --allow-sid SID      serve clients of this account or group too; repeatable (the\n"
    "                       service's own account is always served; by default no one\n"
    "                       else, or Authenticated Users with --system)\n"
    "  --deny-sid SID       refuse clients of this account or group, even one served;\n"
    "                       repeatable\n"
    "  --service            run under the service control manager (which starts it so;\n"
    "                       see install), logging to sysprops-service.log beside the\n"
    "                       profile\n"
    "  --threads N          accepted as on Linux, 1 to 256; on Windows every connection\n"
    "                       is served by a thread of its own\n"
    "  --journal FILE       append one line per handled command: its id and request; a\n"
    "                       command whose line cannot be written fails\n"
    "  --journal-max-bytes SIZE  rename the journal to FILE.1 (replacing it) and begin\n"
    "                       anew before it grows past SIZE bytes (K, M, G: binary units;\n"
    "                       default 64M; 0: never, for an outside rotation)\n"
    "  --log-level LEVEL    error, warning, info (default), debug (a line per command:\n"
    "                       id, caller's account, result code, duration) or trace\n"
    "                       (requests too)\n"
    "  --fault ID=KIND      for command ID, instead of answering: code:VALUE (answer that\n"
    "                       result code), malformed (answer text that is not JSON),\n"
    "                       delay:MS (wait, then answer), drop (close the connection);\n"
    "                       repeatable\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n";

const char* const usage_notes =
    "Prints \"listening on \\\\.\\pipe\\NAME\" when ready. Logs to stderr. Ctrl+C, Ctrl+Break\n"
    "(CTRL_BREAK_EVENT to its process group) or closing its console stops it. Loading the\n"
    "profile again takes a restart (SIGHUP does it on Linux only).\n"
    "install registers it with the service control manager (NAME: SystemPropertiesService),\n"
    "to run as LocalSystem with --service and the options given (paths in full), started at\n"
    "boot (auto, the default) or on demand, and restarted after a failure; uninstall stops\n"
    "and removes it. Under the control manager it stops on SERVICE_CONTROL_STOP or\n"
    "SHUTDOWN, exiting 0, or ERROR_SERVICE_SPECIFIC_ERROR with 1 (could not start) or 2\n"
    "(failed while serving), the reason in its log.\n"
    "Exit status: 0 after a stop, 1 when it cannot start, 2 for a wrong command line.\n";

}  // namespace sysprops::platform_command_line
