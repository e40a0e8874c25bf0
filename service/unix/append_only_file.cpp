#include "append_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sysprops {

append_only_file::append_only_file(const std::string& path)
    : m_handle(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {
    if (m_handle < 0) throw std::runtime_error(std::strerror(errno));
}

void append_only_file::close() noexcept {
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));
    m_handle = closed;
}

std::optional<std::string> append_only_file::append(std::string_view bytes) const {
    const int fd = static_cast<int>(m_handle);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int error = n < 0 ? errno : ENOSPC;
        if (written != 0) {
            // Appending leaves the offset at the end of what this call wrote: cut that part away,
            // so that no line is ever torn.
            const off_t end = ::lseek(fd, 0, SEEK_CUR);
            if (end < 0 || ::ftruncate(fd, end - static_cast<off_t>(written)) != 0) {
                return std::string(std::strerror(error)) + ", and what was written of it cannot be taken back (" +
                       std::strerror(errno) + ")";
            }
        }
        return std::strerror(error);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> append_only_file::length() const {
    struct stat status {};
    if (::fstat(static_cast<int>(m_handle), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::string> rename_replacing(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return std::strerror(errno);
    return std::nullopt;
}

}  // namespace sysprops
