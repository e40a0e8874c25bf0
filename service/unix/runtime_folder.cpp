#include "runtime_folder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "wire/unix/socket_address.h"

namespace sysprops {
namespace {

[[noreturn]] void refuse(const std::string& what) { throw std::runtime_error(what); }

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The parent and the last name of `dir`, without trailing slashes.
std::pair<std::string, std::string> split(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const auto slash = dir.rfind('/');
    if (slash == std::string::npos) return {".", dir};
    return {slash == 0 ? "/" : dir.substr(0, slash), dir.substr(slash + 1)};
}

// A parent that another user may write to, and that does not keep them from renaming what is
// not theirs, lets them swap the folder for their own or for a link.
void check_parent(const std::string& dir, const std::string& parent, const struct stat& status) {
    if (status.st_mode & S_ISVTX) return;
    const uid_t own = ::geteuid();
    const bool others_write = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (!others_write && (status.st_uid == own || status.st_uid == 0)) return;
    const std::string who = others_write
                                ? "is writable by " + std::string(status.st_mode & S_IWOTH ? "others" : "its group")
                                : "belongs to uid " + std::to_string(status.st_uid);
    refuse("runtime folder " + dir + ": its parent " + parent + " " + who + " (mode " + mode_text(status.st_mode) +
           ") and is not sticky, so another user could put something else in its place; use a folder whose parent "
           "only this user or root may write to, or make the parent sticky (chmod +t " +
           parent + ")");
}

// The address of `name` in the folder open as `folder`, reached through the descriptor.
sockaddr_un address_in(int folder, const std::string& name) {
    const std::optional<sockaddr_un> address = zvrpc::socket_address(zvrpc::path_through(folder) + "/" + name);
    if (!address) refuse("socket name too long: " + name);
    return *address;
}

// True when a process accepts connections at the socket.
bool someone_listens(const sockaddr_un& address) {
    const zvrpc::unique_fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return probe && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

runtime_folder::runtime_folder(const std::string& dir, endpoint_reach reach) : m_path(dir) {
    const bool others = reach == endpoint_reach::other_users;
    const auto [parent_path, name] = split(dir);
    const zvrpc::unique_fd parent(::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) refuse("cannot open the parent of runtime folder " + dir + ": " + std::strerror(errno));
    struct stat parent_status {};
    if (::fstat(parent.get(), &parent_status) != 0) {
        refuse("cannot inspect the parent of runtime folder " + dir + ": " + std::strerror(errno));
    }
    check_parent(dir, parent_path, parent_status);

    const bool created = ::mkdirat(parent.get(), name.c_str(), 0700) == 0;
    if (!created && errno != EEXIST) refuse("cannot create runtime folder " + dir + ": " + std::strerror(errno));
    m_folder = zvrpc::unique_fd(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!m_folder) {
        if (errno == ELOOP || errno == ENOTDIR) refuse("runtime folder " + dir + " is not a folder");
        refuse("cannot open runtime folder " + dir + ": " + std::strerror(errno));
    }
    struct stat folder {};
    if (::fstat(m_folder.get(), &folder) != 0)
        refuse("cannot inspect runtime folder " + dir + ": " + std::strerror(errno));
    if (folder.st_uid != ::geteuid()) {
        refuse("runtime folder " + dir + " belongs to uid " + std::to_string(folder.st_uid) + ", not to this user");
    }
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        refuse("runtime folder " + dir + " is writable by group or others; make it private (chmod 700)");
    }
    // Other users pass through to the socket; they still cannot list or change the folder.
    const mode_t wanted =
        created ? (others ? 0711 : 0700) : (folder.st_mode & 07777) | (others ? S_IXGRP | S_IXOTH : 0);
    if (wanted != (folder.st_mode & 07777) && ::fchmod(m_folder.get(), wanted) != 0) {
        refuse((others ? "cannot let other users reach " : "cannot set the mode of ") + dir + ": " +
               std::strerror(errno));
    }
}

zvrpc::unique_fd runtime_folder::listen_at(const std::string& name, endpoint_reach reach) const {
    const std::string path = m_path + "/" + name;
    const sockaddr_un address = address_in(m_folder.get(), name);
    struct stat existing {};
    if (::fstatat(m_folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(existing.st_mode)) refuse(path + " exists and is not a socket");
        if (someone_listens(address)) refuse("another service already listens at " + path);
        ::unlinkat(m_folder.get(), name.c_str(), 0);  // left by a service that is gone
    }
    // Non-blocking: the server accepts until nothing is left.
    zvrpc::unique_fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) refuse(std::string("cannot create a socket: ") + std::strerror(errno));
    // The socket file is made with the socket's own mode, less the umask: never more open than 0600.
    if (::fchmod(listener.get(), 0600) != 0)
        refuse("cannot set the mode of a socket: " + std::string(std::strerror(errno)));
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        refuse("cannot bind " + path + ": " + std::strerror(errno));
    }
    // Connecting takes write permission on the socket; allowed users of other uids need it too.
    // Nobody else may write to the folder, so the name is still the socket just bound.
    const mode_t mode = reach == endpoint_reach::other_users ? 0666 : 0600;
    if (::fchmodat(m_folder.get(), name.c_str(), mode, 0) != 0) {
        refuse("cannot set the mode of " + path + ": " + std::strerror(errno));
    }
    if (::listen(listener.get(), SOMAXCONN) != 0) refuse("cannot listen at " + path + ": " + std::strerror(errno));
    return listener;
}

void runtime_folder::remove(const std::string& name) const noexcept { ::unlinkat(m_folder.get(), name.c_str(), 0); }

}  // namespace sysprops
