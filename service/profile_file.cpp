#include "profile_file.h"

#include <algorithm>

namespace sysprops {
namespace {

[[noreturn]] void too_large(const std::string& path) {
    throw profile_error(path + ": larger than " + std::to_string(max_profile_bytes) +
                        " bytes, more than a profile holds");
}

}  // namespace

std::string read_within_bound(const std::string& path, std::uint64_t size,
                              const std::function<std::size_t(std::span<char>)>& read_some) {
    if (size > max_profile_bytes) too_large(path);
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');  // one more shows a file that grew
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > max_profile_bytes) too_large(path);
            bytes.resize(std::min(bytes.size() * 2, max_profile_bytes + 1));
        }
        const std::size_t n = read_some(std::span(bytes).subspan(filled));
        if (n == 0) break;
        filled += n;
    }
    bytes.resize(filled);
    return bytes;
}

void refuse_edited(const std::string& path, std::string_view to_take_it_in) {
    throw edited_on_disk("cannot save " + path + ": it changed on disk since the service read it; " +
                         std::string(to_take_it_in) + " to take the change in, or undo the change");
}

void refuse_while_written(const std::string& path) {
    throw edited_on_disk("cannot save " + path +
                         ": another process has it open for writing, an edit under way; try again once it is closed");
}

}  // namespace sysprops
