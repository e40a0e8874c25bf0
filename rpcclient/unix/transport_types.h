// The transport's types on Linux: a Unix socket in a runtime folder, whose peer must run as
// the service's uid.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "wire/unix/runtime_dir.h"
#include "wire/unix/stream_io.h"

namespace zvrpc {

using endpoint_stream = byte_stream;

struct transport_settings {
    std::vector<runtime_place> places;  // where to look for the endpoint, in order
    std::optional<uid_t> service_uid;   // ZV_RPC_SERVICE_UID; else the folder's owner, when this user or root
};

// What a connection was made for: the endpoint, where it was looked for, and the service uid
// the caller asked for (a connection checked against one uid never serves a caller who expects
// another).
struct connection_purpose {
    std::string endpoint;
    std::vector<runtime_place> places;
    std::optional<uid_t> service_uid_setting;
    friend bool operator==(const connection_purpose&, const connection_purpose&) = default;
};

}  // namespace zvrpc
