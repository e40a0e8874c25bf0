// The profile as a file: read whole within a bound, and saved so that a crash leaves either the
// old file or the new one, where a symbolic link points, with the mode and owner it had.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sysprops {

// The profile cannot be read, or a change cannot be saved.
struct profile_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A profile is a few kilobytes; this bounds what a mistaken path (a log, an image) or a client
// that sets key after key can make the service hold.
inline constexpr std::size_t max_profile_bytes = 4u * 1024u * 1024u;

// One version of the file on disk. Every save of the service makes a new file; an edit in place
// changes the size or the times.
struct file_identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};
    friend bool operator==(const file_identity& a, const file_identity& b) {
        return a.device == b.device && a.inode == b.inode && a.size == b.size &&
               a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
               a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
    }
};
file_identity identity_of(const struct stat& status);

struct file_contents {
    std::string bytes;
    file_identity identity;
};

// Refuses anything but a regular file of at most max_profile_bytes, at once: a FIFO, a device
// or a folder never blocks or floods the reader. Throws profile_error saying why.
file_contents read_profile_file(const std::string& path);

// The file as it is on disk now (following links); throws profile_error when it is gone.
file_identity current_identity(const std::string& path);

// Writes `bytes` to a temporary file beside the link's target, with the target's mode and
// owner, and renames it over the target. Throws profile_error, leaving the file as it was.
file_identity write_profile_file(const std::string& path, std::string_view bytes);

// Removes the temporary files of saves that never finished (their writer is gone); returns
// their names.
std::vector<std::string> remove_abandoned_saves(const std::string& path);

}  // namespace sysprops
