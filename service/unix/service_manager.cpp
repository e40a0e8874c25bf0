#include "service_manager.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>

#include <cstring>
#include <stdexcept>

namespace sysprops::service_manager {

zvrpc::unique_fd passed_listener() {
    // Unsets the variables, so that no child takes the socket for its own.
    const int count = ::sd_listen_fds(1);
    if (count < 0)
        throw std::runtime_error(std::string("cannot take the sockets from systemd: ") + std::strerror(-count));
    if (count == 0) return {};
    if (count > 1) {
        for (int fd = SD_LISTEN_FDS_START; fd < SD_LISTEN_FDS_START + count; ++fd) ::close(fd);
        throw std::runtime_error("systemd passed " + std::to_string(count) + " sockets; the service listens on one");
    }
    zvrpc::unique_fd socket(SD_LISTEN_FDS_START);
    if (::sd_is_socket_unix(socket.get(), SOCK_STREAM, 1, nullptr, 0) <= 0) {
        throw std::runtime_error("the socket from systemd is not a listening Unix stream socket");
    }
    // Workers that lose the race for a connection go back to waiting.
    const int flags = ::fcntl(socket.get(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::fcntl(socket.get(), F_SETFD, FD_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("cannot set up the socket from systemd: ") + std::strerror(errno));
    }
    return socket;
}

std::string bound_path(int socket) {
    sockaddr_un address{};
    socklen_t size = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sun_family != AF_UNIX ||
        size <= offsetof(sockaddr_un, sun_path) || address.sun_path[0] == '\0') {
        return "(a socket without a path)";
    }
    return std::string(address.sun_path, strnlen(address.sun_path, size - offsetof(sockaddr_un, sun_path)));
}

void notify(std::string_view state) { ::sd_notify(0, std::string(state).c_str()); }

}  // namespace sysprops::service_manager
