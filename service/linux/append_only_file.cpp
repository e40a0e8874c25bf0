/*
 * Opens a file for appending, creating it for its owner alone, and writes bytes until all are
 * taken or a write fails.
 */
#include "append_only_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

void append_only_file::append(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(m_handle), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A write may take only part: of 100 bytes with 60 taken, the next pass offers the last
        // 40.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace sysprops
