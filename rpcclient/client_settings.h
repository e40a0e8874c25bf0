// What the client needs to reach an endpoint, from the environment: a changed setting counts
// from the next call on (call_settings.h reads them again when their texts change).
#pragma once

#include <chrono>

#include "transport_types.h"

namespace zvrpc {

inline constexpr std::chrono::milliseconds default_call_timeout{30000};
// A call needs some time; an hour is longer than anyone waits for an answer.
inline constexpr std::chrono::milliseconds min_call_timeout{1};
inline constexpr std::chrono::milliseconds max_call_timeout{3600000};

struct client_settings {
    std::chrono::milliseconds call_timeout;  // ZV_RPC_TIMEOUT_MS
    transport_settings transport;            // the platform's: where endpoints are, whom to expect there
};

// A setting that is present but not valid fails the call with E_INVALIDARG, saying what is.
client_settings read_client_settings();

}  // namespace zvrpc
