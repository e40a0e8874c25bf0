/*
 * Reads the profile, replaces it in one step and clears away what interrupted saves left behind.
 * Reads and saves return a file_identity, which a caller can compare with current_identity() to
 * notice that the file on disk has changed. A save fills a locked temporary file beside the target
 * and renames it over the target, so a reader finds either the old contents or the new. The
 * cleanup recognises such files by their name and spares those whose lock is still held.
 */
#include "profile_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "protocol/unique_fd.h"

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

std::string size_text(std::size_t bytes) { return std::to_string(bytes) + " bytes"; }

[[noreturn]] void too_large(const std::string& path) {
    throw profile_error(path + ": larger than " + size_text(max_profile_bytes) + ", more than a profile holds");
}

// Where a link points, so that a save replaces the target and leaves the link a link.
std::string target_of(const std::string& path) {
    // realpath() allocates the result with malloc, hence std::free. It fails when the file does
    // not exist, so a save replaces a profile but never creates one.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) throw profile_error(path + ": " + error_text(errno));
    return resolved.get();
}

// Expects an absolute path, as target_of() returns: "/etc/p.json" gives "/etc", and "/p.json"
// gives "/" instead of an empty string.
std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Temporary files are ".<name>.save-XXXXXX" beside the target, locked by their writer.
std::string save_prefix(const std::string& target) { return "." + target.substr(target.rfind('/') + 1) + ".save-"; }
// mkostemp() needs six X at the end of its template, and the cleanup checks names against the same
// length.
constexpr std::size_t unique_suffix_length = 6;

// 0, or the error that stopped it.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // write() may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

file_time time_of(const timespec& t) { return {t.tv_sec, t.tv_nsec}; }

// The inode shows a file replaced by a rename. The ctime shows an edit that kept the size and set
// the mtime back.
file_identity identity_of(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_size, time_of(status.st_mtim), time_of(status.st_ctim)};
}

}  // namespace

file_contents read_profile_file(const std::string& path) {
    // Non-blocking: opening a FIFO must not wait for a writer.
    const zvrpc::unique_fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) throw profile_error(path + ": " + error_text(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) throw profile_error(path + ": " + error_text(errno));
    if (!S_ISREG(status.st_mode)) throw profile_error(path + ": " + kind_of(status.st_mode) + ", not a regular file");
    if (static_cast<std::uintmax_t>(status.st_size) > max_profile_bytes) too_large(path);

    // The identity is taken before the first read, so a change made during reading leaves an
    // identity that no longer fits the file, instead of passing unnoticed.
    file_contents contents{{}, identity_of(status)};
    contents.bytes.resize(static_cast<std::size_t>(status.st_size) + 1);  // one more shows a file that grew
    std::size_t filled = 0;
    for (;;) {
        // For a file of 100 bytes the buffer has 101, so the read that reports the end still has
        // room and nothing grows. Growth stops at max_profile_bytes + 1: a file of exactly the
        // maximum passes, and one that fills the extra byte is refused.
        if (filled == contents.bytes.size()) {
            if (contents.bytes.size() > max_profile_bytes) too_large(path);
            contents.bytes.resize(std::min(contents.bytes.size() * 2, max_profile_bytes + 1));
        }
        const ssize_t n = ::read(file.get(), contents.bytes.data() + filled, contents.bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw profile_error(path + ": " + error_text(errno));
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    contents.bytes.resize(filled);
    return contents;
}

file_identity current_identity(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw profile_error(path + ": " + error_text(errno));
    return identity_of(status);
}

// A profile_error from here means that the target is as it was, since nothing after the rename
// throws one. The identity on disk is not compared here; that is up to the caller.
file_identity write_profile_file(const std::string& path, std::string_view bytes) {
    const std::string target = target_of(path);
    struct stat original {};
    if (::stat(target.c_str(), &original) != 0) throw profile_error("cannot save " + path + ": " + error_text(errno));
    if (!S_ISREG(original.st_mode)) throw profile_error("cannot save " + path + ": " + kind_of(original.st_mode));

    // For "/etc/p.json" this is "/etc/.p.json.save-XXXXXX", and mkostemp() puts the real name into
    // temp. It has to be in the target's folder because rename() cannot cross file systems.
    std::string temp = folder_of(target) + "/" + save_prefix(target) + std::string(unique_suffix_length, 'X');
    const zvrpc::unique_fd file(::mkostemp(temp.data(), O_CLOEXEC));
    if (!file) throw profile_error("cannot save " + path + " (create a file beside it): " + error_text(errno));
    // The lock tells a later start that this save is still going on.
    ::flock(file.get(), LOCK_EX);
    // The error comes in as an argument, so unlink() cannot overwrite it through errno.
    auto failed = [&](const std::string& step, int error) {
        ::unlink(temp.c_str());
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
    // mkostemp() creates the file with mode 0600. The mask drops the file type and keeps the
    // permission, set-id and sticky bits: 0100640 becomes 0640.
    if (::fchmod(file.get(), original.st_mode & 07777) != 0) throw failed("keep its mode", errno);
    if (const int error = write_all(file.get(), bytes)) throw failed("write", error);
    // The data must reach the disk before the rename, or a crash could leave the profile's name on
    // an incomplete file.
    if (::fsync(file.get()) != 0) throw failed("flush", errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) throw failed("replace", errno);
    // Flushing the folder makes the rename itself last through a power loss. A failure is ignored,
    // as the new file is already in place.
    const zvrpc::unique_fd folder(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());

    // Taken after the rename, which changes the ctime on many file systems.
    struct stat saved {};
    if (::fstat(file.get(), &saved) != 0) return {};  // an identity that matches no file: the next save refuses
    return identity_of(saved);
}

// Returns the full paths of the files it removed. System calls that fail only shorten that list;
// they are not reported.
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
    // closedir() closes the descriptor given to fdopendir(), and folder is still needed for
    // openat() and unlinkat(), so the listing gets a duplicate.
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
        // For "p.json" the prefix ".p.json.save-" has 13 characters, so only names of exactly 19
        // go on.
        if (!name.starts_with(prefix) || name.size() != prefix.size() + unique_suffix_length) continue;
        const zvrpc::unique_fd file(
            ::openat(folder.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat status {};
        if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        // The kernel drops the lock when its writer ends, even by a crash, so getting it means
        // that nobody is writing this file any more.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a save in progress
        if (::unlinkat(folder.get(), entry->d_name, 0) == 0) removed.emplace_back(folder_of(target) + "/" + std::string(name));
    }
    return removed;
}

}  // namespace sysprops
