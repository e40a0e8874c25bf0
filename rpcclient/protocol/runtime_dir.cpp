/*
 * Works out endpoint socket paths as plain text, without looking at the file system.
 */
#include "runtime_dir.h"

#include <unistd.h>

#include <cstdlib>

namespace zvrpc {

std::string runtime_dir_from_environment() {
    // A variable set to the empty text counts as unset, here and below.
    if (const char* dir = std::getenv("ZV_RPC_RUNTIME_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return std::string(xdg) + "/zv-rpc";
    return "/tmp/zv-rpc-" + std::to_string(::getuid());
}

std::string socket_path(std::string_view dir, std::string_view endpoint) {
    std::string path(dir);
    path += '/';
    path += endpoint;
    path += ".sock";
    return path;
}

}  // namespace zvrpc
