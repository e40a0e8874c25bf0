#include "service_options.h"

#include <getopt.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "catalogue/service_help.h"
#include "number_text.h"
#include "platform_command_line.h"
#include "wire/endpoint_name.h"

namespace sysprops {
namespace {

// code:0x20000002 (hex with 0x, else decimal; negative decimals allowed), malformed, delay:MS, drop
std::optional<fault> parse_fault_kind(std::string_view kind) {
    if (kind == "malformed") return fault{fault::kind::malformed};
    if (kind == "drop") return fault{fault::kind::drop};
    if (kind.starts_with("delay:")) {
        const auto ms = number<std::uint32_t>(kind.substr(6));
        if (!ms) return std::nullopt;
        // The 0 only fills `code`, which stands before `delay` in the struct.
        return fault{fault::kind::delay, 0, std::chrono::milliseconds(*ms)};
    }
    if (kind.starts_with("code:")) {
        const std::string_view value = kind.substr(5);
        std::optional<std::int32_t> code;
        if (value.starts_with("0x") || value.starts_with("0X")) {
            // Read as 32 unsigned bits and then reinterpreted, so that codes with the top bit set
            // can be written in hex: 0x80000005 becomes -2147483643.
            if (const auto bits = number<std::uint32_t>(value, 16)) code = static_cast<std::int32_t>(*bits);
        } else {
            code = number<std::int32_t>(value);
        }
        if (!code) return std::nullopt;
        return fault{fault::kind::code, *code};
    }
    return std::nullopt;
}

// Bytes, or with K, M or G: kibibytes, mebibytes or gibibytes.
std::optional<std::uint64_t> parse_size(std::string_view text) {
    std::uint64_t unit = 1;
    if (!text.empty()) {
        const char suffix = text.back();
        if (suffix == 'K' || suffix == 'M' || suffix == 'G') {
            unit = std::uint64_t{1} << (suffix == 'K' ? 10 : suffix == 'M' ? 20 : 30);
            text.remove_suffix(1);
        }
    }
    const auto count = number<std::uint64_t>(text);
    if (!count || *count > UINT64_MAX / unit) return std::nullopt;
    return *count * unit;
}

// The int it returns converts to the exit-code side of parsed_command_line, so a caller can print
// and leave in one statement.
int bad_usage(const std::string& message) {
    std::fprintf(stderr, "sysprops-service: %s\nTry 'sysprops-service --help'.\n", message.c_str());
    return 2;
}

}  // namespace

parsed_command_line parse_command_line(int argc, char** argv) {
    enum { profile = 1, endpoint, threads, journal, journal_max_bytes, fault_option, log_level, help, version };
    static const option common_options[] = {
        {"profile", required_argument, nullptr, profile},
        {"endpoint", required_argument, nullptr, endpoint},
        {"threads", required_argument, nullptr, threads},
        {"journal", required_argument, nullptr, journal},
        {"journal-max-bytes", required_argument, nullptr, journal_max_bytes},
        {"fault", required_argument, nullptr, fault_option},
        {"log-level", required_argument, nullptr, log_level},
        {"help", no_argument, nullptr, help},
        {"version", no_argument, nullptr, version},
    };
    std::vector<option> long_options(std::begin(common_options), std::end(common_options));
    const auto platform_options = platform_command_line::options();
    long_options.insert(long_options.end(), platform_options.begin(), platform_options.end());
    long_options.push_back({nullptr, 0, nullptr, 0});

    service_options options;
    opterr = 0;
    optind = 1;
    for (;;) {
        const int index = optind;
        const int c = ::getopt_long(argc, argv, "", long_options.data(), nullptr);
        if (c == -1) break;
        const std::string_view value = optarg ? optarg : "";
        if (c >= platform_command_line::first_code) {
            if (const auto wrong = platform_command_line::take(c, value, options)) return bad_usage(*wrong);
            continue;
        }
        switch (c) {
            case profile: options.profile = value; break;
            case endpoint:
                if (!zvrpc::is_endpoint_name(value)) {
                    return bad_usage("--endpoint: not a plain name of letters, digits, '_', '-' and '.': " +
                                     std::string(value));
                }
                options.endpoint = value;
                break;
            case threads: {
                const auto n = number<unsigned>(value);
                if (!n || *n < 1 || *n > 256)
                    return bad_usage("--threads: not a number from 1 to 256: " + std::string(value));
                options.threads = *n;
                break;
            }
            case journal: options.journal = value; break;
            case journal_max_bytes: {
                const auto bound = parse_size(value);
                if (!bound)
                    return bad_usage("--journal-max-bytes: not a size (bytes, or with K, M or G): " +
                                     std::string(value));
                options.journal_bound = *bound;
                break;
            }
            case fault_option: {
                const auto equals = value.find('=');
                const auto id = number<std::uint32_t>(value.substr(0, equals));
                const auto kind =
                    equals == std::string_view::npos ? std::nullopt : parse_fault_kind(value.substr(equals + 1));
                if (!id || !kind) {
                    return bad_usage("--fault: expected ID=code:VALUE, ID=malformed, ID=delay:MS or ID=drop: " +
                                     std::string(value));
                }
                options.faults[*id] = *kind;
                break;
            }
            case log_level: {
                const auto level = log::level_named(value);
                if (!level)
                    return bad_usage("--log-level: not one of error, warning, info, debug, trace: " +
                                     std::string(value));
                options.log_level = *level;
                break;
            }
            case help:
                std::printf("%s\n%s\n%s", platform_command_line::usage_options, catalogue::command_ids_help,
                            platform_command_line::usage_notes);
                return 0;
            case version: std::printf("sysprops-service %s\n", SYSPROPS_VERSION); return 0;
            default: return bad_usage(std::string("unknown or incomplete option: ") + argv[index]);
        }
    }
    if (optind < argc) return bad_usage(std::string("unexpected argument: ") + argv[optind]);
    if (options.profile.empty()) return bad_usage("--profile FILE is required");
    platform_command_line::complete(options);
    return options;
}

int run_service(int argc, char** argv, int (*serve)(const service_options&)) {
    const parsed_command_line parsed = parse_command_line(argc, argv);
    if (const int* exit_code = std::get_if<int>(&parsed)) return *exit_code;
    // Refers into `parsed`, which outlives the call; rpc_server keeps a reference to the options
    // too.
    const auto& options = std::get<service_options>(parsed);
    log::set_threshold(options.log_level);
    try {
        return serve(options);
    } catch (const std::exception& e) {
        log::error(e.what());
        return 1;
    }
}

}  // namespace sysprops
