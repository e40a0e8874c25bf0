// How both ends name a local socket: the address of its path, and a path that reaches a folder
// through a descriptor held open on it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace zvrpc {

// A path to the folder open as `folder` that the kernel resolves through the descriptor
// ("/proc/self/fd/N"): a name below it is that name in the folder that was opened, whatever is
// renamed into the folder's place since, and it holds for every thread at once, unlike a change
// of the working folder. Short enough for any socket address; it resolves only where /proc is
// mounted.
inline std::string path_through(int folder) { return "/proc/self/fd/" + std::to_string(folder); }

// The address of the socket at `path`; nullopt when the path does not fit in one.
inline std::optional<sockaddr_un> socket_address(std::string_view path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.data(), path.size());  // the rest stays zero: the path ends there
    return address;
}

}  // namespace zvrpc
