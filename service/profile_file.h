// The profile as a file: read whole within a bound, and saved so that a crash leaves either the
// old file or the new one, where a symbolic link points, with the mode and owner it had, and so
// that a save never undoes an edit made on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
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

// Which file it is: device and inode on Linux, volume and file index on Windows. Every save of
// the service makes a new file; an edit either makes a new one (written beside and renamed over)
// or changes the bytes of this one (written in place).
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const file_identity&, const file_identity&) = default;
};

// One version of the file: which file and what it held.
struct file_contents {
    std::string bytes;
    file_identity identity;
};

// The file on disk is not the one the service read or wrote last: somebody edited it.
struct edited_on_disk : profile_error {
    using profile_error::profile_error;
};

// Refuses anything but a regular file of at most max_profile_bytes, at once: a FIFO, a device
// or a folder never blocks or floods the reader. Throws profile_error saying why.
file_contents read_profile_file(const std::string& path);

// Writes `bytes` to a temporary file beside the link's target, with the target's mode and
// owner, and puts it in the target's place only if the target is still `known`, the same file
// with the same bytes, decided at the replacement itself: an edit that lands at any moment,
// written in place or renamed over it, is never undone. Throws edited_on_disk when an edit met
// the save, profile_error when it cannot save; either leaves the file as it was (or as the
// edit made it). The new version, when saved.
file_contents write_profile_file(const std::string& path, std::string_view bytes, const file_contents& known);

// Removes the temporary files of saves that never finished (their writer is gone); returns
// their names.
std::vector<std::string> remove_abandoned_saves(const std::string& path);

// What both platforms' files share, for their sources.

// Reads a file whole that the system says holds `size` bytes, within max_profile_bytes (else
// profile_error: too large), however it grows meanwhile: `read_some(room)` reads into `room` and
// returns the bytes read, 0 at the end, and throws profile_error when it fails.
std::string read_within_bound(const std::string& path, std::uint64_t size,
                              const std::function<std::size_t(std::span<char>)>& read_some);

// A save that met an edit: the file changed on disk since the service read it (`to_take_it_in`
// says how the service takes the change in), or another process has it open for writing now.
[[noreturn]] void refuse_edited(const std::string& path, std::string_view to_take_it_in);
[[noreturn]] void refuse_while_written(const std::string& path);

}  // namespace sysprops
