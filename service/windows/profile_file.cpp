// The profile as a file on Windows: saved through a new file beside the target. The file in place
// is held, from the check that it is still the one the service knows until it is renamed away,
// through a handle that does not share writing: an editor that would write it in place meanwhile
// collides with the handle (a sharing violation), and one that would rename another file over it is
// refused, since an open file is not replaced; neither is undone. The new file then takes the free
// name without replacing anything, so that a file an editor made there in that moment stays. A
// crash between the two renames leaves the old file under its backup name, which the next start
// puts back.
#include "profile_file.h"

#include <windows.h>

#include <atomic>
#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "logging/log.h"
#include "win32/error_text.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace sysprops {
namespace {

// Nullopt when the system does not say.
std::optional<file_identity> identity_of(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return std::nullopt;
    return file_identity{info.dwVolumeSerialNumber,
                         (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<std::uint64_t> size_of(HANDLE file) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Opens for reading what `path` names; refuses folders, devices and pipes, so that none blocks
// or floods the reader.
win32::unique_handle open_regular(const std::string& path, DWORD access) {
    const std::wstring name = win32::wide(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw profile_error(path + ": a folder, not a regular file");
    }
    win32::unique_handle file(::CreateFileW(name.c_str(), access,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw profile_error(path + ": " + win32::last_error_text());
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) throw profile_error(path + ": not a regular file");
    return file;
}

// Where a link points, so that a save replaces the target and leaves the link a link.
std::wstring target_of(const std::string& path) {
    // The open follows links, so the handle is that of the final file. It also means that the file
    // must exist already: a save replaces a profile but never creates the first one.
    const win32::unique_handle file = open_regular(path, FILE_READ_ATTRIBUTES);
    std::wstring target(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        // On success the length excludes the terminating null; when the buffer is too small, the
        // size needed includes it. A path of 300 units first returns 301, the buffer grows to 302,
        // and the second call fits.
        const DWORD units = ::GetFinalPathNameByHandleW(file.get(), target.data(), static_cast<DWORD>(target.size()),
                                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (units == 0) break;
        if (units < target.size()) {
            target.resize(units);
            return target;
        }
        target.resize(units + 1);
    }
    // Reached when the system gives no name, or when the name outgrew the second buffer as well.
    return win32::wide(path);
}

// Index of the first character after the last separator: 8 for "C:\data\a.json". Without a
// separator it is 0, which makes the folder part empty and the file relative to the current
// directory.
std::size_t name_start(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? 0 : separator + 1;
}

// Temporary files are ".<name>.save-XXXXXX" beside the target, held open by their writer; the
// file being replaced is ".<name>.old-XXXXXX" for a moment.
std::wstring save_prefix(const std::wstring& target) { return L"." + target.substr(name_start(target)) + L".save-"; }
std::wstring backup_prefix(const std::wstring& target) { return L"." + target.substr(name_start(target)) + L".old-"; }
constexpr std::size_t unique_suffix_length = 6;

std::wstring unique_suffix() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t seed =
        ::GetTickCount64() ^ (std::uint64_t{::GetCurrentProcessId()} << 32) ^ (counter++ * 0x9E3779B97F4A7C15u);
    constexpr wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring suffix;
    for (std::size_t i = 0; i < unique_suffix_length; ++i) {
        suffix += letters[seed % 62];
        seed = seed / 62 + 0x2545F4914F6CDD1Du * (i + 1);
    }
    return suffix;
}

}  // namespace

file_contents read_profile_file(const std::string& path) {
    const win32::unique_handle file = open_regular(path, GENERIC_READ);
    const std::optional<file_identity> identity = identity_of(file.get());
    const std::optional<std::uint64_t> size = size_of(file.get());
    if (!identity || !size) throw profile_error(path + ": " + win32::last_error_text());
    const auto read_some = [&](std::span<char> room) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), room.data(), static_cast<DWORD>(room.size()), &n, nullptr)) {
            throw profile_error(path + ": " + win32::last_error_text());
        }
        return static_cast<std::size_t>(n);
    };
    return {read_within_bound(path, *size, read_some), *identity};
}

namespace {

[[noreturn]] void edited(const std::string& path) { refuse_edited(path, "restart the service"); }

// Whether the open file holds exactly `bytes`, read from its start.
bool holds(HANDLE file, const std::string& bytes) {
    std::string read(bytes.size() + 1, '\0');  // one more shows a file that grew
    std::size_t filled = 0;
    while (filled < read.size()) {
        DWORD n = 0;
        if (!::ReadFile(file, read.data() + filled, static_cast<DWORD>(read.size() - filled), &n, nullptr))
            return false;
        if (n == 0) break;
        filled += n;
    }
    read.resize(filled);
    return read == bytes;
}

// Renames the file of `handle` (opened with DELETE access) to `name`, replacing nothing.
bool rename_held(HANDLE handle, const std::wstring& name) {
    const std::size_t bytes = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    return ::SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(bytes));
}

bool delete_held(HANDLE handle) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info);
}

}  // namespace

file_contents write_profile_file(const std::string& path, std::string_view bytes, const file_contents& known) {
    std::wstring target;
    try {
        target = target_of(path);
    } catch (const profile_error& e) {
        throw profile_error(std::string("cannot save ") + e.what());
    }
    const std::wstring folder = target.substr(0, name_start(target));
    std::string saved_bytes(bytes);

    // Held from the check until it is renamed away: nobody writes it in place meanwhile (the
    // handle does not share writing), and nobody renames another file over it (an open file
    // is not replaced). Readers are not in the way, since the handle asks no more than reading.
    const win32::unique_handle current(::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!current) {
        if (::GetLastError() == ERROR_SHARING_VIOLATION) refuse_while_written(path);
        throw profile_error("cannot save " + path + ": " + win32::last_error_text());
    }
    if (identity_of(current.get()) != known.identity || !holds(current.get(), known.bytes)) edited(path);

    std::wstring temp;
    win32::unique_handle file;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temp = folder + save_prefix(target) + unique_suffix();
        // Not shared: a later start sees a save in progress where it cannot delete the file.
        file = win32::unique_handle(
            ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!file) throw profile_error("cannot save " + path + " (create a file beside it): " + win32::last_error_text());
    auto failed = [&](const std::string& step) {
        const std::string reason = win32::last_error_text();
        file.reset();
        ::DeleteFileW(temp.c_str());
        return profile_error("cannot save " + path + " (" + step + "): " + reason);
    };
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD size = bytes.size() > INT_MAX ? INT_MAX : static_cast<DWORD>(bytes.size());
        if (!::WriteFile(file.get(), bytes.data(), size, &written, nullptr) || written == 0) throw failed("write");
        bytes.remove_prefix(written);
    }
    if (!::FlushFileBuffers(file.get())) throw failed("flush");
    const std::optional<file_identity> saved = identity_of(file.get());
    file.reset();  // the rename needs the file closed

    // The file checked, once more, with the right to rename it: still the same file, since the
    // first handle kept everyone from replacing it.
    const win32::unique_handle mover(::CreateFileW(target.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!mover || identity_of(mover.get()) != known.identity) {
        ::DeleteFileW(temp.c_str());
        edited(path);
    }
    std::wstring backup;
    bool moved_away = false;
    for (int attempt = 0; attempt < 100 && !moved_away; ++attempt) {
        backup = folder + backup_prefix(target) + unique_suffix();
        moved_away = rename_held(mover.get(), backup);
        if (!moved_away && ::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!moved_away) throw failed("move the old file aside");
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        const std::string reason = win32::last_error_text();
        ::DeleteFileW(temp.c_str());
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            // An editor made a new file there in that moment; it stays, and so does the old one
            // until the handle goes, since it holds what the service knew.
            delete_held(mover.get());
            edited(path);
        }
        rename_held(mover.get(), target);
        throw profile_error("cannot save " + path + " (replace): " + reason);
    }
    delete_held(mover.get());
    return {std::move(saved_bytes), saved.value_or(file_identity{})};
}

std::vector<std::string> remove_abandoned_saves(const std::string& path) {
    std::vector<std::string> removed;
    const std::wstring named = win32::wide(path);
    if (::GetFileAttributesW(named.c_str()) == INVALID_FILE_ATTRIBUTES && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        // A save that ended between moving the old file aside and putting the new one in place.
        const std::wstring folder = named.substr(0, name_start(named));
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileW((folder + backup_prefix(named) + L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            const std::wstring backup = folder + found.cFileName;
            ::FindClose(search);
            if (::MoveFileExW(backup.c_str(), named.c_str(), MOVEFILE_WRITE_THROUGH)) {
                log::info("put " + win32::narrow(backup) + " back as " + path +
                          ", where a save that did not finish left it");
            }
        }
    }
    std::wstring target;
    try {
        target = target_of(path);
    } catch (const profile_error&) {
        return removed;
    } catch (const std::runtime_error&) {
        return removed;
    }
    const std::wstring folder = target.substr(0, name_start(target));
    for (const std::wstring& prefix : {save_prefix(target), backup_prefix(target)}) {
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileW((folder + prefix + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            const std::wstring_view name = found.cFileName;
            if (!name.starts_with(prefix) || name.size() != prefix.size() + unique_suffix_length) continue;
            if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
            // A save in progress holds its files open without sharing their deletion, and the delete fails.
            const std::wstring full = folder + std::wstring(name);
            if (::DeleteFileW(full.c_str())) removed.push_back(win32::narrow(full));
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    return removed;
}

}  // namespace sysprops
