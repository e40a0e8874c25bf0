/*
 * Turns handled commands into escaped lines and appends them to a file: record does both for one
 * command, while a caller with a batch fills a string through add_line and passes it to write.
 */
#include "journal.h"

#include <stdexcept>

#include "wtf8.h"

namespace sysprops {

journal::journal(const std::string& path) {
    if (path.empty()) return;
    try {
        m_file = append_only_file(path);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("cannot open journal " + path + ": " + e.what());
    }
}

// Id 7 with the request a, LF, b adds 7 a\nb and a real LF; since a backslash is doubled, a
// request that itself spells \n stays distinct.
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
    m_file.append(lines);
}

void journal::record(std::uint32_t command_id, std::u16string_view request) {
    if (!m_file) return;
    std::string line;
    add_line(line, command_id, request);
    write(line);
}

}  // namespace sysprops
