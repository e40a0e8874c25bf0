#include "wire/unix/runtime_dir.h"

#include <unistd.h>

#include <cstdlib>

namespace zvrpc {
namespace {

const char* setting(const char* name) {
    const char* text = std::getenv(name);
    return text && *text ? text : nullptr;
}

std::string per_user_tmp_dir() { return "/tmp/zv-rpc-" + std::to_string(::getuid()); }

}  // namespace

std::string runtime_dir_from_environment() {
    if (const char* dir = setting("ZV_RPC_RUNTIME_DIR")) return dir;
    if (const char* xdg = setting("XDG_RUNTIME_DIR")) return std::string(xdg) + "/zv-rpc";
    return per_user_tmp_dir();
}

std::vector<runtime_place> runtime_places_from_environment() {
    if (const char* dir = setting("ZV_RPC_RUNTIME_DIR")) return {{dir, false}};
    std::vector<runtime_place> places;
    if (const char* xdg = setting("XDG_RUNTIME_DIR")) places.push_back({std::string(xdg) + "/zv-rpc", false});
    places.push_back({std::string(system_runtime_dir), true});
    places.push_back({per_user_tmp_dir(), false});
    return places;
}

std::string socket_name(std::string_view endpoint) {
    std::string name(endpoint);
    name += ".sock";
    return name;
}

std::string socket_path(std::string_view dir, std::string_view endpoint) {
    std::string path(dir);
    path += '/';
    path += socket_name(endpoint);
    return path;
}

}  // namespace zvrpc
