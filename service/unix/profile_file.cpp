#include "profile_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "logging/log.h"
#include "wire/unix/unique_fd.h"

namespace sysprops {
namespace {

std::string error_text(int error) { return std::strerror(error); }

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Where a link points, so that a save replaces the target and leaves the link a link.
std::string target_of(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) throw profile_error(path + ": " + error_text(errno));
    return resolved.get();
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Temporary files are ".<name>.save-XXXXXX" beside the target, locked by their writer.
std::string save_prefix(const std::string& target) { return "." + target.substr(target.rfind('/') + 1) + ".save-"; }
constexpr std::size_t unique_suffix_length = 6;

// 0, or the error that stopped it.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

file_identity identity_of(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// Up to `limit` bytes of an open file from its start, without moving its offset.
std::string read_from_start(int fd, std::size_t limit, const std::string& path) {
    std::string bytes(std::min<std::size_t>(limit, 64 * 1024), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() >= limit) break;
            bytes.resize(std::min(bytes.size() * 2, limit));
        }
        const ssize_t n = ::pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(filled));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw profile_error("cannot save " + path + " (read it back): " + error_text(errno));
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

bool holds(int fd, const std::string& bytes, const std::string& path) {
    return read_from_start(fd, bytes.size() + 1, path) == bytes;  // one more shows a file that grew
}

[[noreturn]] void edited(const std::string& path) { refuse_edited(path, "reload it (SIGHUP)"); }

void warn_once(std::atomic<bool>& warned, const std::string& message) {
    if (!warned.exchange(true)) log::warning(message);
}

// A lease break is told with SIGIO, whose default ends the process; the save asks the lease instead.
void ignore_lease_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGIO, SIG_IGN);
    });
}

// A read lease on the file in place: while it holds, nobody has opened the file for writing
// since it was taken, and whoever does waits (in open or truncate) until it is given up, which
// closing `fd` does. False when the system gives none (a file system without leases, a file of
// another user); throws edited_on_disk when the file is open for writing now.
bool take_read_lease(int fd, const std::string& path) {
    static std::atomic<bool> warned{false};
    ignore_lease_signals();
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) return true;
    if (errno == EAGAIN) refuse_while_written(path);
    warn_once(warned, "cannot take a lease on " + path + " (" + error_text(errno) +
                          "): an edit written in place just as a change is saved may be overwritten");
    return false;
}

bool lease_holds(int fd) { return ::fcntl(fd, F_GETLEASE) == F_RDLCK; }

// Moves what came out of a replacement aside, under a name that no start removes.
void keep_aside(int folder, const std::string& name, const std::string& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string kept = target.substr(target.rfind('/') + 1) + ".kept-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(attempt);
        if (::renameat2(folder, name.c_str(), folder, kept.c_str(), RENAME_NOREPLACE) == 0) {
            log::warning("two edits of " + target + " met a save; the older is kept as " + folder_of(target) + "/" +
                         kept);
            return;
        }
        if (errno != EEXIST) break;
    }
    log::warning("two edits of " + target + " met a save; the older is kept as " + folder_of(target) + "/" + name);
}

}  // namespace

file_contents read_profile_file(const std::string& path) {
    // Non-blocking: opening a FIFO must not wait for a writer.
    const zvrpc::unique_fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) throw profile_error(path + ": " + error_text(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) throw profile_error(path + ": " + error_text(errno));
    if (!S_ISREG(status.st_mode)) throw profile_error(path + ": " + kind_of(status.st_mode) + ", not a regular file");
    const auto read_some = [&](std::span<char> room) {
        for (;;) {
            const ssize_t n = ::read(file.get(), room.data(), room.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw profile_error(path + ": " + error_text(errno));
            return static_cast<std::size_t>(n);
        }
    };
    return {read_within_bound(path, static_cast<std::uint64_t>(status.st_size), read_some), identity_of(status)};
}

file_contents write_profile_file(const std::string& path, std::string_view bytes, const file_contents& known) {
    std::string target;
    try {
        target = target_of(path);
    } catch (const profile_error& e) {
        throw profile_error(std::string("cannot save ") + e.what());
    }
    const std::string name = target.substr(target.rfind('/') + 1);
    const zvrpc::unique_fd folder(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) throw profile_error("cannot save " + path + " (open its folder): " + error_text(errno));

    // The file in place, checked under a read lease: an edit in place that comes after the
    // check breaks the lease (and waits), an edit renamed over it shows in what the exchange
    // below takes out.
    const zvrpc::unique_fd current(
        ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!current) throw profile_error("cannot save " + path + ": " + error_text(errno));
    struct stat original {};
    if (::fstat(current.get(), &original) != 0) throw profile_error("cannot save " + path + ": " + error_text(errno));
    if (!S_ISREG(original.st_mode)) throw profile_error("cannot save " + path + ": " + kind_of(original.st_mode));
    const bool leased = take_read_lease(current.get(), path);
    if (identity_of(original) != known.identity || !holds(current.get(), known.bytes, path)) edited(path);

    std::string temp = folder_of(target) + "/" + save_prefix(target) + std::string(unique_suffix_length, 'X');
    const zvrpc::unique_fd file(::mkostemp(temp.data(), O_CLOEXEC));
    if (!file) throw profile_error("cannot save " + path + " (create a file beside it): " + error_text(errno));
    const std::string temp_name = temp.substr(temp.rfind('/') + 1);
    // The lock tells a later start that this save is still going on.
    ::flock(file.get(), LOCK_EX);
    auto failed = [&](const std::string& step, int error) {
        ::unlinkat(folder.get(), temp_name.c_str(), 0);
        return profile_error("cannot save " + path + " (" + step + "): " + error_text(error));
    };

    struct stat made {};
    if (::fstat(file.get(), &made) != 0) throw failed("inspect the new file", errno);
    // The owner first: a change of owner clears the set-id bits that the mode then restores.
    if ((made.st_uid != original.st_uid || made.st_gid != original.st_gid) &&
        ::fchown(file.get(), original.st_uid, original.st_gid) != 0) {
        throw failed("keep its owner " + std::to_string(original.st_uid) + ":" + std::to_string(original.st_gid),
                     errno);
    }
    if (::fchmod(file.get(), original.st_mode & 07777) != 0) throw failed("keep its mode", errno);
    if (const int error = write_all(file.get(), bytes)) throw failed("write", error);
    if (::fsync(file.get()) != 0) throw failed("flush", errno);

    // The new file and the old change places at once; what came out must be the file checked,
    // untouched since. If not, they change back, and the edit stays.
    if (::renameat2(folder.get(), temp_name.c_str(), folder.get(), name.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) throw failed("replace", errno);
        static std::atomic<bool> warned{false};
        warn_once(warned, "the file system of " + target +
                              " cannot exchange two files at once: an edit renamed over it just as a change is "
                              "saved may be overwritten");
        if (leased && !lease_holds(current.get())) {
            ::unlinkat(folder.get(), temp_name.c_str(), 0);
            edited(path);
        }
        if (::renameat(folder.get(), temp_name.c_str(), folder.get(), name.c_str()) != 0)
            throw failed("replace", errno);
    } else {
        const zvrpc::unique_fd out(
            ::openat(folder.get(), temp_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat taken_out {};
        const bool intact = out && ::fstat(out.get(), &taken_out) == 0 && identity_of(taken_out) == known.identity &&
                            (leased ? lease_holds(current.get()) : holds(out.get(), known.bytes, path));
        if (!intact) {
            if (::renameat2(folder.get(), temp_name.c_str(), folder.get(), name.c_str(), RENAME_EXCHANGE) != 0) {
                keep_aside(folder.get(), temp_name, target);
                edited(path);
            }
            struct stat again {};
            if (::fstatat(folder.get(), temp_name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0) {
                if (identity_of(again) == identity_of(made)) {
                    ::unlinkat(folder.get(), temp_name.c_str(), 0);
                } else {
                    // An edit was renamed over the new file meanwhile: it is the newest and goes
                    // back in place; the one that met the save is kept beside it.
                    ::renameat2(folder.get(), temp_name.c_str(), folder.get(), name.c_str(), RENAME_EXCHANGE);
                    keep_aside(folder.get(), temp_name, target);
                }
            }
            edited(path);
        }
        ::unlinkat(folder.get(), temp_name.c_str(), 0);
    }
    ::fsync(folder.get());
    return {std::string(bytes), identity_of(made)};
}

std::vector<std::string> remove_abandoned_saves(const std::string& path) {
    std::vector<std::string> removed;
    std::string target;
    try {
        target = target_of(path);
    } catch (const profile_error&) {
        return removed;
    }
    const std::string prefix = save_prefix(target);
    const zvrpc::unique_fd folder(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return removed;
    const int listing_fd = ::dup(folder.get());
    if (listing_fd < 0) return removed;
    struct closes_dir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    const std::unique_ptr<DIR, closes_dir> listing(::fdopendir(listing_fd));
    if (!listing) {
        ::close(listing_fd);
        return removed;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || name.size() != prefix.size() + unique_suffix_length) continue;
        const zvrpc::unique_fd file(
            ::openat(folder.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat status {};
        if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a save in progress
        if (::unlinkat(folder.get(), entry->d_name, 0) == 0)
            removed.emplace_back(folder_of(target) + "/" + std::string(name));
    }
    return removed;
}

}  // namespace sysprops
