// The service's side of the runtime folder: a folder private to its user, and one socket per
// endpoint in it.
#pragma once

#include <string>

#include "protocol/unique_fd.h"

namespace sysprops {

// Creates the folder 0700, or accepts an existing one only when it is a real folder of this
// user that nobody else may write to. Throws std::runtime_error saying why not.
void prepare_runtime_folder(const std::string& dir);

// Listens at `path` (a non-blocking socket): a socket left by a service that is gone is removed first; a live one, or
// anything that is not a socket, makes it throw std::runtime_error.
zvrpc::unique_fd listen_at(const std::string& path);

}  // namespace sysprops
