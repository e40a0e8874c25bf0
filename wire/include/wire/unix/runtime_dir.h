// Where endpoints live: a folder per user, or the system's folder, with one socket per endpoint
// in it. Client and service both follow these rules, so that each finds the other without
// configuration.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wire/endpoint_name.h"

namespace zvrpc {

// Where a service for every local user listens (the packaged one, through systemd's socket).
inline constexpr std::string_view system_runtime_dir = "/run/zv-rpc";

// A per-user service's folder: ZV_RPC_RUNTIME_DIR when set; else $XDG_RUNTIME_DIR/zv-rpc; else
// /tmp/zv-rpc-<uid>.
std::string runtime_dir_from_environment();

// A folder where the client looks for an endpoint.
struct runtime_place {
    std::string dir;
    bool system = false;  // the system's folder: trusted only when root owns it
    friend bool operator==(const runtime_place&, const runtime_place&) = default;
};

// Where the client looks, in order: ZV_RPC_RUNTIME_DIR alone when it is set (a setting says
// where, and a test's world stays its own); else $XDG_RUNTIME_DIR/zv-rpc, the system's folder,
// and /tmp/zv-rpc-<uid>.
std::vector<runtime_place> runtime_places_from_environment();

// <dir>/<endpoint>.sock; the endpoint must be an endpoint name.
std::string socket_path(std::string_view dir, std::string_view endpoint);

// <endpoint>.sock, the socket's name inside its folder.
std::string socket_name(std::string_view endpoint);

}  // namespace zvrpc
