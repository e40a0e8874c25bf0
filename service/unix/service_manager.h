// What the service tells and takes from systemd: the socket of socket activation, and its
// state (ready, reloading, stopping). Without systemd none of it does anything.
#pragma once

#include <string>
#include <string_view>

#include "wire/unix/unique_fd.h"

namespace sysprops::service_manager {

// The listening socket that systemd passed, non-blocking; none when the service was started
// without socket activation. Throws std::runtime_error for sockets that the service cannot use.
zvrpc::unique_fd passed_listener();

// The path a Unix socket is bound to.
std::string bound_path(int socket);

// "READY=1", "RELOADING=1", "STOPPING=1", "STATUS=..." (several joined by newlines).
void notify(std::string_view state);

}  // namespace sysprops::service_manager
