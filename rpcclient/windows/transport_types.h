// The transport's types on Windows: a named pipe \\.\pipe\<prefix><endpoint>, whose server
// process must run as the service's account.
#pragma once

#include <optional>
#include <string>

#include "win32/account_sid.h"
#include "pipe_stream.h"

namespace zvrpc {

using endpoint_stream = pipe_stream;

struct transport_settings {
    std::u16string pipe_prefix;              // ZV_RPC_PIPE_PREFIX: keeps worlds apart as the runtime folder does
    std::optional<win32::account_sid> service_sid;  // ZV_RPC_SERVICE_SID; else LocalSystem or this user
};

// What a connection was made for: the pipe, and the service account the caller asked for (a
// connection checked against one account never serves a caller who expects another).
struct connection_purpose {
    std::u16string path;
    std::optional<win32::account_sid> service_sid_setting;
    friend bool operator==(const connection_purpose&, const connection_purpose&) = default;
};

}  // namespace zvrpc
