// The transport's types on Windows: a named pipe \\.\pipe\<prefix><endpoint>, which the
// service's account must own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win32/account_sid.h"
#include "pipe_stream.h"

namespace zvrpc {

using endpoint_stream = pipe_stream;

struct transport_settings {
    std::u16string pipe_prefix;                    // ZV_RPC_PIPE_PREFIX: keeps worlds apart as the runtime folder does
    std::vector<win32::account_sid> service_sids;  // ZV_RPC_SERVICE_SID; empty: the default owners
};

// What a connection was made for: the pipe, and the owners the caller asked for (a connection
// checked against one setting never serves a caller who expects other owners).
struct connection_purpose {
    std::u16string path;
    std::vector<win32::account_sid> service_sid_setting;
    friend bool operator==(const connection_purpose&, const connection_purpose&) = default;
};

}  // namespace zvrpc
