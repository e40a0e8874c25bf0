// The service's side of the runtime folder: a folder of its user that nobody else may write to,
// and one socket per endpoint in it.
#pragma once

#include <sys/types.h>

#include <string>

#include "protocol/unique_fd.h"

namespace sysprops {

// Who may reach the endpoint through the file system: only the service's own user, or other
// users too (--system, --allow-uid). Who is then served is the peer check's decision.
enum class endpoint_reach { own_user, other_users };

// Creates the folder 0700 (0711 for other_users: others may pass, not list), or accepts an
// existing one only when it is a real folder of this user that nobody else may write to (and
// lets others pass for other_users). Throws std::runtime_error saying why not.
void prepare_runtime_folder(const std::string& dir, endpoint_reach reach = endpoint_reach::own_user);

// Listens at `path` (a non-blocking socket, 0600, or 0666 for other_users): a socket left by a
// service that is gone is removed first; a live one, or anything that is not a socket, makes it
// throw std::runtime_error.
zvrpc::unique_fd listen_at(const std::string& path, endpoint_reach reach = endpoint_reach::own_user);

}  // namespace sysprops
