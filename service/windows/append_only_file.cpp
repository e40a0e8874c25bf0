/*
 * Opens or creates a file for appending and writes bytes to it in as many calls as they need. The
 * handle is held as an integer, with `closed` standing for none.
 */
#include "append_only_file.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

#include "security_descriptor.h"
#include "win32/error_text.h"
#include "win32/text.h"

namespace sysprops {

append_only_file::append_only_file(const std::string& path) {
    // Appending only: every write lands at the end, also beside another writer. A new file is
    // the service's own account's alone.
    const HANDLE file = ::CreateFileW(win32::wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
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

// A failed write ends the call without a report; bytes written before it stay in the file.
void append_only_file::append(std::string_view bytes) const {
    const HANDLE file = reinterpret_cast<HANDLE>(m_handle);
    while (!bytes.empty()) {
        DWORD written = 0;
        // WriteFile counts in 32 bits, so 3 GiB takes at least two rounds: 2147483647 bytes, then
        // 1073741825.
        const DWORD size = bytes.size() > INT_MAX ? INT_MAX : static_cast<DWORD>(bytes.size());
        if (!::WriteFile(file, bytes.data(), size, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

}  // namespace sysprops
