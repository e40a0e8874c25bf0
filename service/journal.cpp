#include "journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "wtf8.h"

namespace sysprops {

journal::journal(const std::string& path) {
    if (path.empty()) return;
    m_file = zvrpc::unique_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!m_file) throw std::runtime_error("cannot open journal " + path + ": " + std::strerror(errno));
}

void journal::add_line(std::string& batch, std::uint32_t command_id, std::u16string_view request) {
    batch += std::to_string(command_id);
    batch += ' ';
    for (char c : to_file_text(request)) {
        switch (c) {
            case '\\': batch += "\\\\"; break;
            case '\n': batch += "\\n"; break;
            case '\r': batch += "\\r"; break;
            case '\0': batch += "\\0"; break;
            default: batch += c;
        }
    }
    batch += '\n';
}

void journal::write(std::string_view lines) {
    if (!m_file || lines.empty()) return;
    const std::lock_guard lock(m_mutex);
    std::size_t written = 0;
    while (written < lines.size()) {
        const ssize_t n = ::write(m_file.get(), lines.data() + written, lines.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a full disk must not stop the service from answering
        written += static_cast<std::size_t>(n);
    }
}

void journal::record(std::uint32_t command_id, std::u16string_view request) {
    if (!m_file) return;
    std::string line;
    add_line(line, command_id, request);
    write(line);
}

}  // namespace sysprops
