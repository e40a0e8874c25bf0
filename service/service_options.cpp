#include "service_options.h"

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "protocol/runtime_dir.h"

namespace sysprops {
namespace {

constexpr const char* usage_text =
    "Usage: sysprops-service --profile FILE [OPTION]...\n"
    "Simulated SystemPropertiesService: answers RPC commands from a device profile.\n"
    "\n"
    "  --profile FILE       device profile (JSON, see docs/profile.md); changes are saved\n"
    "                       back to it, through a symbolic link, keeping mode and owner\n"
    "  --runtime-dir DIR    folder of the endpoint sockets (default: $ZV_RPC_RUNTIME_DIR,\n"
    "                       else $XDG_RUNTIME_DIR/zv-rpc, else /tmp/zv-rpc-<uid>)\n"
    "  --endpoint NAME      endpoint to listen at (default: ZVSysInfoRpcEndpoint)\n"
    "  --allow-uid UID      serve clients of this uid; repeatable (default: own uid only)\n"
    "  --threads N          worker threads, 1 to 256 (default: 8)\n"
    "  --journal FILE       append one line per handled command: its id and request\n"
    "  --log-level LEVEL    error, warning, info (default), debug (a line per command:\n"
    "                       id, caller uid, result code, duration) or trace (requests too)\n"
    "  --ready-fd FD        once listening, write \"listening on PATH\" to FD and close it\n"
    "  --fault ID=KIND      for command ID, instead of answering: code:VALUE (answer that\n"
    "                       result code), malformed (answer text that is not JSON),\n"
    "                       delay:MS (wait, then answer), drop (close the connection);\n"
    "                       repeatable\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Command ids: 0 lockdown mode, 2 registration state, 3 set key, 4 has been in S mode,\n"
    "5 is key skipped, 6 is package installed, 7 package catalog event, 8 copied,\n"
    "10 starting point, 11 is launched, 13 set launched, 17 launch, 20 subscriptions,\n"
    "21 sleep state, 22 version.\n"
    "\n"
    "Prints \"listening on PATH\" when ready and tells systemd (sd_notify); takes a socket\n"
    "from systemd's socket activation. Logs to stderr. SIGHUP loads the profile again\n"
    "(one that does not load leaves the old one in use); SIGTERM or SIGINT stops it.\n"
    "Exit status: 0 after a stop, 1 when it cannot start, 2 for a wrong command line.\n";

template <typename Number>
std::optional<Number> number(std::string_view text, int base = 10) {
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
    Number value{};
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc{} || at != text.data() + text.size()) return std::nullopt;
    return value;
}

// code:0x20000002 (hex with 0x, else decimal; negative decimals allowed), malformed, delay:MS, drop
std::optional<fault> parse_fault_kind(std::string_view kind) {
    if (kind == "malformed") return fault{fault::kind::malformed};
    if (kind == "drop") return fault{fault::kind::drop};
    if (kind.starts_with("delay:")) {
        const auto ms = number<std::uint32_t>(kind.substr(6));
        if (!ms) return std::nullopt;
        return fault{fault::kind::delay, 0, std::chrono::milliseconds(*ms)};
    }
    if (kind.starts_with("code:")) {
        const std::string_view value = kind.substr(5);
        std::optional<std::int32_t> code;
        if (value.starts_with("0x") || value.starts_with("0X")) {
            if (const auto bits = number<std::uint32_t>(value, 16)) code = static_cast<std::int32_t>(*bits);
        } else {
            code = number<std::int32_t>(value);
        }
        if (!code) return std::nullopt;
        return fault{fault::kind::code, *code};
    }
    return std::nullopt;
}

int bad_usage(const std::string& message) {
    std::fprintf(stderr, "sysprops-service: %s\nTry 'sysprops-service --help'.\n", message.c_str());
    return 2;
}

}  // namespace

parsed_command_line parse_command_line(int argc, char** argv) {
    enum { profile = 1, runtime_dir, endpoint, allow_uid, threads, journal, fault_option, log_level, ready_fd, help, version };
    static const option long_options[] = {
        {"profile", required_argument, nullptr, profile},     {"runtime-dir", required_argument, nullptr, runtime_dir},
        {"endpoint", required_argument, nullptr, endpoint},   {"allow-uid", required_argument, nullptr, allow_uid},
        {"threads", required_argument, nullptr, threads},     {"journal", required_argument, nullptr, journal},
        {"fault", required_argument, nullptr, fault_option},  {"log-level", required_argument, nullptr, log_level},
        {"ready-fd", required_argument, nullptr, ready_fd},   {"help", no_argument, nullptr, help},
        {"version", no_argument, nullptr, version},
        {nullptr, 0, nullptr, 0},
    };
    service_options options;
    opterr = 0;
    optind = 1;
    for (;;) {
        const int index = optind;
        const int c = ::getopt_long(argc, argv, "", long_options, nullptr);
        if (c == -1) break;
        const std::string_view value = optarg ? optarg : "";
        switch (c) {
            case profile:
                options.profile = value;
                break;
            case runtime_dir:
                options.runtime_dir = value;
                break;
            case endpoint:
                if (!zvrpc::is_endpoint_name(value)) {
                    return bad_usage("--endpoint: not a plain name of letters, digits, '_', '-' and '.': " +
                                     std::string(value));
                }
                options.endpoint = value;
                break;
            case allow_uid: {
                const auto uid = number<std::uint32_t>(value);
                if (!uid) return bad_usage("--allow-uid: not a user id: " + std::string(value));
                options.allowed_uids.push_back(*uid);
                break;
            }
            case threads: {
                const auto n = number<unsigned>(value);
                if (!n || *n < 1 || *n > 256) return bad_usage("--threads: not a number from 1 to 256: " + std::string(value));
                options.threads = *n;
                break;
            }
            case journal:
                options.journal = value;
                break;
            case fault_option: {
                const auto equals = value.find('=');
                const auto id = number<std::uint32_t>(value.substr(0, equals));
                const auto kind = equals == std::string_view::npos ? std::nullopt : parse_fault_kind(value.substr(equals + 1));
                if (!id || !kind) {
                    return bad_usage("--fault: expected ID=code:VALUE, ID=malformed, ID=delay:MS or ID=drop: " +
                                     std::string(value));
                }
                options.faults[*id] = *kind;
                break;
            }
            case log_level: {
                const auto level = log::level_named(value);
                if (!level) return bad_usage("--log-level: not one of error, warning, info, debug, trace: " + std::string(value));
                options.log_level = *level;
                break;
            }
            case ready_fd: {
                const auto fd = number<int>(value);
                if (!fd || *fd < 3 || ::fcntl(*fd, F_GETFD) < 0) {
                    return bad_usage("--ready-fd: not an open descriptor above 2: " + std::string(value));
                }
                options.ready_fd = *fd;
                break;
            }
            case help:
                std::fputs(usage_text, stdout);
                return 0;
            case version:
                std::printf("sysprops-service %s\n", SYSPROPS_VERSION);
                return 0;
            default:
                return bad_usage(std::string("unknown or incomplete option: ") + argv[index]);
        }
    }
    if (optind < argc) return bad_usage(std::string("unexpected argument: ") + argv[optind]);
    if (options.profile.empty()) return bad_usage("--profile FILE is required");
    if (options.runtime_dir.empty()) options.runtime_dir = zvrpc::runtime_dir_from_environment();
    if (options.allowed_uids.empty()) options.allowed_uids.push_back(::geteuid());
    return options;
}

}  // namespace sysprops
