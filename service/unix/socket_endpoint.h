// The service's listening Unix socket: the one that systemd's socket activation handed over, or
// one that it binds in its runtime folder (runtime_folder.h) and removes when it is done.
#pragma once

#include <optional>
#include <string>

#include "runtime_folder.h"
#include "service_options.h"
#include "wire/unix/unique_fd.h"

namespace sysprops {

class socket_endpoint {
public:
    // Takes the socket that systemd passed; else makes the runtime folder of the options, which
    // other users may pass through when they are served, and listens at the endpoint's socket in
    // it. Throws std::runtime_error saying why it cannot.
    explicit socket_endpoint(const service_options& options);
    socket_endpoint(const socket_endpoint&) = delete;
    socket_endpoint& operator=(const socket_endpoint&) = delete;
    // Removes the socket it bound; systemd's stays, since systemd owns that file.
    ~socket_endpoint();

    // The socket's path.
    const std::string& where() const { return m_path; }
    // The listening socket.
    int socket() const { return m_socket.get(); }

private:
    std::optional<runtime_folder> m_folder;  // where it bound its socket; none for systemd's
    std::string m_name;                      // the socket's name in that folder
    std::string m_path;
    zvrpc::unique_fd m_socket;
};

}  // namespace sysprops
