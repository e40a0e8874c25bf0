// What the client needs to reach an endpoint, read from the environment on every call so that
// nothing is kept between calls.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace zvrpc {

inline constexpr std::chrono::milliseconds default_call_timeout{30000};

struct client_settings {
    std::string runtime_dir;                    // ZV_RPC_RUNTIME_DIR, or the per-user default
    std::chrono::milliseconds call_timeout;     // ZV_RPC_TIMEOUT_MS
    std::optional<uid_t> service_uid;           // ZV_RPC_SERVICE_UID; else the folder's owner
};

// A setting that is present but not a number fails the call with E_INVALIDARG.
client_settings read_client_settings();

}  // namespace zvrpc
