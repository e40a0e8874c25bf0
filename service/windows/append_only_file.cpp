#include "append_only_file.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

#include "security_descriptor.h"
#include "win32/error_text.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace sysprops {

append_only_file::append_only_file(const std::string& path) {
    // Appending only: every write lands at the end, also beside another writer. A new file is
    // the service's own account's alone. Shared for deleting, so that it can be renamed open.
    const HANDLE file = ::CreateFileW(win32::wide(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      own_files_security().attributes(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error(win32::last_error_text());
    m_handle = reinterpret_cast<std::intptr_t>(file);
}

// Can be called repeatedly, because the handle is marked closed after the first time.
void append_only_file::close() noexcept {
    if (m_handle != closed) ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = closed;
}

std::optional<std::string> append_only_file::append(std::string_view bytes) const {
    const HANDLE file = reinterpret_cast<HANDLE>(m_handle);
    const std::optional<std::uint64_t> before = length();
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD n = 0;
        const std::size_t left = bytes.size() - written;
        const DWORD size = left > INT_MAX ? INT_MAX : static_cast<DWORD>(left);
        if (::WriteFile(file, bytes.data() + written, size, &n, nullptr) && n != 0) {
            written += n;
            continue;
        }
        const std::string reason =
            n == 0 && ::GetLastError() == ERROR_SUCCESS ? "the disk is full" : win32::last_error_text();
        if (written != 0 && before) {
            // This handle may only append: cutting back takes one that may write.
            const win32::unique_handle writer(
                ::ReOpenFile(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
            FILE_END_OF_FILE_INFO end{};
            end.EndOfFile.QuadPart = static_cast<LONGLONG>(*before);
            if (!writer || !::SetFileInformationByHandle(writer.get(), FileEndOfFileInfo, &end, sizeof end)) {
                return reason + ", and what was written of it cannot be taken back (" + win32::last_error_text() + ")";
            }
        }
        return reason;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> append_only_file::length() const {
    const HANDLE file = reinterpret_cast<HANDLE>(m_handle);
    LARGE_INTEGER size{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<std::string> rename_replacing(const std::string& from, const std::string& to) {
    if (!::MoveFileExW(win32::wide(from).c_str(), win32::wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return win32::last_error_text();
    }
    return std::nullopt;
}

}  // namespace sysprops
