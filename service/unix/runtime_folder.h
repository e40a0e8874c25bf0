// The service's side of the runtime folder: a folder of its user that nobody else may write to,
// and one socket per endpoint in it. The folder is opened once, without following a link, and
// everything after goes through that descriptor: swapping the path for a link after the check
// changes nothing the service does.
#pragma once

#include <sys/types.h>

#include <string>

#include "wire/unix/unique_fd.h"

namespace sysprops {

// Who may reach the endpoint through the file system: only the service's own user, or other
// users too (--system, --allow-uid). Who is then served is the peer check's decision.
enum class endpoint_reach { own_user, other_users };

class runtime_folder {
public:
    // Creates the folder 0700 (0711 for other_users: others may pass, not list), or accepts an
    // existing one only when it is a real folder of this user that nobody else may write to (and
    // lets others pass for other_users). Refuses a folder whose parent another user may write to
    // without the sticky bit, since that user could put another folder in its place. Throws
    // std::runtime_error saying why.
    runtime_folder(const std::string& dir, endpoint_reach reach);

    // Listens at the socket `name` in the folder (non-blocking, 0600, or 0666 for other_users):
    // a socket left by a service that is gone is removed first; a live one, or anything that is
    // not a socket, makes it throw std::runtime_error.
    zvrpc::unique_fd listen_at(const std::string& name, endpoint_reach reach) const;

    // Removes the socket `name` from the folder, if it is there.
    void remove(const std::string& name) const noexcept;

private:
    std::string m_path;
    zvrpc::unique_fd m_folder;
};

}  // namespace sysprops
