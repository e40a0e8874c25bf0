// The transport's types on Linux: a Unix socket in the runtime folder, whose peer must run as
// the service's uid.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "protocol/stream_io.h"

namespace zvrpc {

using endpoint_stream = byte_stream;

struct transport_settings {
    std::string runtime_dir;           // ZV_RPC_RUNTIME_DIR, or the per-user default
    std::optional<uid_t> service_uid;  // ZV_RPC_SERVICE_UID; else the folder's owner, when this user or root
};

// What a connection was made for: the socket, and the service uid the caller asked for (a
// connection checked against one uid never serves a caller who expects another).
struct connection_purpose {
    std::string path;
    std::optional<uid_t> service_uid_setting;
    friend bool operator==(const connection_purpose&, const connection_purpose&) = default;
};

}  // namespace zvrpc
