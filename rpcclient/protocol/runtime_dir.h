// Where endpoints live: one folder per user, one socket per endpoint in it. Client and service
// both follow these rules, so that each finds the other without configuration.
#pragma once

#include <string>
#include <string_view>

#include "endpoint_name.h"

namespace zvrpc {

// ZV_RPC_RUNTIME_DIR when set; else $XDG_RUNTIME_DIR/zv-rpc; else /tmp/zv-rpc-<uid>.
std::string runtime_dir_from_environment();

// <dir>/<endpoint>.sock; the endpoint must be an endpoint name.
std::string socket_path(std::string_view dir, std::string_view endpoint);

}  // namespace zvrpc
