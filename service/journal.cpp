#include "journal.h"

#include <stdexcept>

#include "logging/log.h"
#include "wtf8.h"

namespace sysprops {

journal::journal(const std::string& path, std::uint64_t bound) : m_path(path), m_bound(bound) {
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

bool journal::write(std::string_view lines) {
    if (!keeps_lines() || lines.empty()) return true;
    const std::lock_guard lock(m_mutex);
    return write_locked(lines);
}

bool journal::write_locked(std::string_view lines) {
    std::optional<std::string> reason = rotate_for(lines.size());
    if (!reason) reason = m_file.append(lines);
    if (reason) {
        failed(*reason);
        return false;
    }
    if (m_failing) {
        m_failing = false;
        log::info("journal " + m_path + " is written again");
    }
    return true;
}

std::optional<std::string> journal::rotate_for(std::size_t size) {
    if (m_bound == 0) return std::nullopt;
    const std::optional<std::uint64_t> length = m_file.length();
    // A device or a pipe has no length to bound; a line longer than the bound gets a file of its own.
    if (!length || *length == 0 || *length + size <= m_bound) return std::nullopt;
    const std::string previous = m_path + ".1";
    if (const auto reason = rename_replacing(m_path, previous)) {
        return "it reached " + std::to_string(m_bound) + " bytes and cannot be renamed to " + previous + ": " + *reason;
    }
    try {
        m_file = append_only_file(m_path);
    } catch (const std::runtime_error& e) {
        return "it was renamed to " + previous + " and cannot be begun again: " + e.what();
    }
    log::info("journal " + m_path + " reached " + std::to_string(m_bound) + " bytes and was renamed to " + previous);
    return std::nullopt;
}

void journal::failed(const std::string& reason) {
    if (m_failing) return;
    m_failing = true;
    log::error("cannot write journal " + m_path + ": " + reason +
               "; commands are answered FailedToPersistRequestError until it can be written");
}

void journal::reopen() {
    if (!keeps_lines()) return;
    try {
        append_only_file reopened(m_path);
        const std::lock_guard lock(m_mutex);
        m_file = std::move(reopened);
    } catch (const std::runtime_error& e) {
        log::error("cannot open journal " + m_path + " again: " + e.what() + "; the file open so far stays in use");
    }
}

}  // namespace sysprops
