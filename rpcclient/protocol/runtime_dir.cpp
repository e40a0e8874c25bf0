#include "runtime_dir.h"

#include <unistd.h>

#include <cstdlib>

namespace zvrpc {
namespace {

template <typename Char>
bool plain_token(std::basic_string_view<Char> name) {
    if (name.empty() || name.front() == Char('.')) return false;
    for (Char c : name) {
        const bool ok = (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z')) ||
                        (c >= Char('0') && c <= Char('9')) || c == Char('_') || c == Char('-') || c == Char('.');
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string runtime_dir_from_environment() {
    if (const char* dir = std::getenv("ZV_RPC_RUNTIME_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return std::string(xdg) + "/zv-rpc";
    return "/tmp/zv-rpc-" + std::to_string(::getuid());
}

bool is_endpoint_name(std::u16string_view name) { return plain_token(name); }
bool is_endpoint_name(std::string_view name) { return plain_token(name); }

std::string socket_path(std::string_view dir, std::string_view endpoint) {
    std::string path(dir);
    path += '/';
    path += endpoint;
    path += ".sock";
    return path;
}

}  // namespace zvrpc
