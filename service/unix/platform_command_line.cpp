#include "platform_command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "number_text.h"
#include "wire/unix/runtime_dir.h"

namespace sysprops::platform_command_line {
namespace {

enum { runtime_dir = first_code, system, allow_uid, deny_uid, ready_fd };

const option linux_options[] = {
    {"runtime-dir", required_argument, nullptr, runtime_dir}, {"system", no_argument, nullptr, system},
    {"allow-uid", required_argument, nullptr, allow_uid},     {"deny-uid", required_argument, nullptr, deny_uid},
    {"ready-fd", required_argument, nullptr, ready_fd},
};

}  // namespace

std::span<const option> options() { return linux_options; }

std::optional<std::string> take(int code, std::string_view value, platform_options& options) {
    switch (code) {
        case runtime_dir: options.runtime_dir = value; return std::nullopt;
        case system: options.system = true; return std::nullopt;
        case allow_uid:
        case deny_uid: {
            const auto uid = number<std::uint32_t>(value);
            const bool allow = code == allow_uid;
            if (!uid)
                return std::string(allow ? "--allow-uid" : "--deny-uid") + ": not a user id: " + std::string(value);
            (allow ? options.allowed_uids : options.denied_uids).push_back(*uid);
            return std::nullopt;
        }
        case ready_fd: {
            const auto fd = number<int>(value);
            if (!fd || *fd < 3 || ::fcntl(*fd, F_GETFD) < 0) {
                return "--ready-fd: not an open descriptor above 2: " + std::string(value);
            }
            options.ready_fd = *fd;
            return std::nullopt;
        }
    }
    return "unknown option";
}

void complete(platform_options& options) {
    options.own_uid = ::geteuid();
    if (options.runtime_dir.empty()) {
        options.runtime_dir =
            options.system ? std::string(zvrpc::system_runtime_dir) : zvrpc::runtime_dir_from_environment();
    }
}

const char* const usage_options =
    "Usage: sysprops-service --profile FILE [OPTION]...\n"
    "Simulated SystemPropertiesService: answers RPC commands from a device profile.\n"
    "\n"
    "  --profile FILE       device profile (JSON, see docs/profile.md); changes are saved\n"
    "                       back to it, through a symbolic link, keeping mode and owner\n"
    "  --runtime-dir DIR    folder of the endpoint sockets (default: /run/zv-rpc with\n"
    "                       --system; else $ZV_RPC_RUNTIME_DIR, else\n"
    "                       $XDG_RUNTIME_DIR/zv-rpc, else /tmp/zv-rpc-<uid>)\n"
    "  --endpoint NAME      endpoint to listen at (default: ZVSysInfoRpcEndpoint)\n"
    "  --system             serve every local user (the socket is 0666); without it, only\n"
    "                       the service's own uid and root\n"
    "  --allow-uid UID      serve this uid too; repeatable; with --system, serve only\n"
    "                       these, the service's own uid and root\n"
    "  --deny-uid UID       never serve this uid; repeatable\n"
    "  --threads N          worker threads, 1 to 256 (default: 16)\n"
    "  --journal FILE       append one line per handled command: its id and request; a\n"
    "                       command whose line cannot be written fails\n"
    "  --journal-max-bytes SIZE  rename the journal to FILE.1 (replacing it) and begin\n"
    "                       anew before it grows past SIZE bytes (K, M, G: binary units;\n"
    "                       default 64M; 0: never, for an outside rotation)\n"
    "  --log-level LEVEL    error, warning, info (default), debug (a line per command:\n"
    "                       id, caller uid and pid, result code, duration) or trace\n"
    "                       (requests too)\n"
    "  --ready-fd FD        once listening, write \"listening on PATH\" to FD and close it\n"
    "  --fault ID=KIND      for command ID, instead of answering: code:VALUE (answer that\n"
    "                       result code), malformed (answer text that is not JSON),\n"
    "                       delay:MS (wait, then answer), drop (close the connection);\n"
    "                       repeatable\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n";

const char* const usage_notes =
    "Prints \"listening on PATH\" when ready and tells systemd (sd_notify); takes a socket\n"
    "from systemd's socket activation. Logs to stderr. SIGHUP loads the profile again\n"
    "(one that does not load leaves the old one in use) and opens the journal's path\n"
    "anew, as log rotation expects; SIGTERM or SIGINT stops it.\n"
    "Exit status: 0 after a stop, 1 when it cannot start, 2 for a wrong command line.\n";

}  // namespace sysprops::platform_command_line
