// The profile as a file: read whole within a bound, and saved so that a crash leaves either the
// old file or the new one, where a symbolic link points, with the mode and owner it had.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A time stamp of the file system, exactly as it keeps it.
struct file_time {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    friend bool operator==(const file_time&, const file_time&) = default;
};

// One version of the file on disk. Every save of the service makes a new file; an edit in place
// changes the size or the times. (Device and inode on Linux; volume and file index on Windows.)
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    file_time modified;
    file_time changed;
    friend bool operator==(const file_identity&, const file_identity&) = default;
};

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
