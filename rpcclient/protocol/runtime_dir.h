// Where endpoints live: one folder per user, one socket per endpoint in it. Client and service
// both follow these rules, so that each finds the other without configuration.
#pragma once

#include <string>
#include <string_view>

namespace zvrpc {

// ZV_RPC_RUNTIME_DIR when set; else $XDG_RUNTIME_DIR/zv-rpc; else /tmp/zv-rpc-<uid>.
std::string runtime_dir_from_environment();

// A plain file name: letters, digits, '_', '-', '.', not starting with '.'. Anything else could
// name another path than the endpoint's socket.
bool is_endpoint_name(std::u16string_view name);
bool is_endpoint_name(std::string_view name);

// <dir>/<endpoint>.sock; the endpoint must be an endpoint name.
std::string socket_path(std::string_view dir, std::string_view endpoint);

}  // namespace zvrpc
