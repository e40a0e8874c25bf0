#include "runtime_folder.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sysprops {
namespace {

[[noreturn]] void refuse(const std::string& what) { throw std::runtime_error(what); }

sockaddr_un address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating null must fit as well: with the 108 bytes of Linux, a path of 107 is the
    // longest taken.
    if (path.size() >= sizeof address.sun_path) refuse("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// True when a process accepts connections at the socket.
bool someone_listens(const sockaddr_un& address) {
    const zvrpc::unique_fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return probe && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

void prepare_runtime_folder(const std::string& dir, endpoint_reach reach) {
    const bool others = reach == endpoint_reach::other_users;
    // Creating without looking first leaves no gap between check and use. The umask may strip bits
    // from the mode given to mkdir() but not from chmod()'s, so the second call sets the exact
    // one.
    if (::mkdir(dir.c_str(), 0700) == 0) {
        if (::chmod(dir.c_str(), others ? 0711 : 0700) != 0) {
            refuse("cannot set the mode of " + dir + ": " + std::strerror(errno));
        }
        return;
    }
    if (errno != EEXIST) refuse("cannot create runtime folder " + dir + ": " + std::strerror(errno));
    struct stat folder {};
    // lstat() does not follow a link, so a link to a folder fails the next check.
    if (::lstat(dir.c_str(), &folder) != 0) refuse("cannot inspect runtime folder " + dir + ": " + std::strerror(errno));
    if (!S_ISDIR(folder.st_mode)) refuse("runtime folder " + dir + " is not a folder");
    if (folder.st_uid != ::geteuid()) {
        refuse("runtime folder " + dir + " belongs to uid " + std::to_string(folder.st_uid) + ", not to this user");
    }
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        refuse("runtime folder " + dir + " is writable by group or others; make it private (chmod 700)");
    }
    // Other users pass through to the socket; they still cannot list or change the folder.
    const mode_t passable = (folder.st_mode & 07777) | S_IXGRP | S_IXOTH;
    // Bits are only added: 0700 becomes 0711 and 0750 becomes 0751, while 0755 already lets others
    // pass and needs no chmod().
    if (others && passable != (folder.st_mode & 07777) && ::chmod(dir.c_str(), passable) != 0) {
        refuse("cannot let other users reach " + dir + ": " + std::strerror(errno));
    }
}

zvrpc::unique_fd listen_at(const std::string& path, endpoint_reach reach) {
    const sockaddr_un address = address_of(path);
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        // Both checks come before the unlink below, which would otherwise delete an unrelated file
        // or cut a running service off from new clients.
        if (!S_ISSOCK(existing.st_mode)) refuse(path + " exists and is not a socket");
        if (someone_listens(address)) refuse("another service already listens at " + path);
        ::unlink(path.c_str());  // left by a service that is gone
    }
    // Non-blocking: the server accepts until nothing is left.
    zvrpc::unique_fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) refuse(std::string("cannot create a socket: ") + std::strerror(errno));
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        refuse("cannot bind " + path + ": " + std::strerror(errno));
    }
    // Connecting takes write permission on the socket; allowed users of other uids need it too.
    const mode_t mode = reach == endpoint_reach::other_users ? 0666 : 0600;
    // bind() made the file with a mode that depends on the umask; setting it before listen() means
    // that nobody connects under that earlier mode.
    if (::chmod(path.c_str(), mode) != 0) refuse("cannot set the mode of " + path + ": " + std::strerror(errno));
    if (::listen(listener.get(), SOMAXCONN) != 0) refuse("cannot listen at " + path + ": " + std::strerror(errno));
    return listener;
}

}  // namespace sysprops
