#include "endpoint_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wire/unix/socket_address.h"

namespace zvrpc {

endpoint_folder::endpoint_folder(const runtime_place& place) : m_place(place) {
    // O_PATH: a folder that lets others pass but not list (0711) opens too.
    m_folder = unique_fd(::open(place.dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (m_folder) return;
    if (errno == ENOENT) {
        m_why = "no such folder";
    } else if (errno == ENOTDIR || errno == ELOOP) {
        m_why = "not a folder, or a symbolic link";
    } else {
        m_why = std::strerror(errno);
    }
}

bool endpoint_folder::holds_socket(const std::string& name) const {
    struct stat entry {};
    return ::fstatat(m_folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(entry.st_mode);
}

std::optional<uid_t> endpoint_folder::trusted_owner() {
    struct stat folder {};
    if (::fstat(m_folder.get(), &folder) != 0) {
        m_why = std::strerror(errno);
        return std::nullopt;
    }
    // Anyone could have made a folder in /tmp first and put an endpoint of their own in it.
    if (m_place.system && folder.st_uid != 0) {
        m_why = "belongs to uid " + std::to_string(folder.st_uid) + ", not to root, so its endpoints are not trusted";
        return std::nullopt;
    }
    if (folder.st_uid != ::getuid() && folder.st_uid != 0) {
        m_why = "belongs to uid " + std::to_string(folder.st_uid) +
                ", neither this user nor root, so its endpoints are not trusted; set ZV_RPC_SERVICE_UID to the "
                "uid of the service to trust it";
        return std::nullopt;
    }
    // A folder that others may write to says nothing about who made the socket in it.
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        m_why = "is writable by other users, so its endpoints cannot be trusted";
        return std::nullopt;
    }
    return folder.st_uid;
}

std::string endpoint_folder::path_of(const std::string& name) const {
    const std::string through = path_through(m_folder.get());
    return (::access(through.c_str(), F_OK) == 0 ? through : m_place.dir) + "/" + name;
}

}  // namespace zvrpc
