// The profile as a file on Windows: saved through a new file beside the target that then
// replaces it (MoveFileExW, written through), so that a crash leaves either the old file or the
// new one.
#include "profile_file.h"

#include <windows.h>

#include <atomic>
#include <algorithm>
#include <climits>
#include <optional>

#include "win32/error_text.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace sysprops {
namespace {

[[noreturn]] void too_large(const std::string& path) {
    throw profile_error(path + ": larger than " + std::to_string(max_profile_bytes) +
                        " bytes, more than a profile holds");
}

// Splits 100 ns units into seconds and nanoseconds: 25,000,001 becomes 2 s and 500,000,100 ns.
// File times keep their Windows epoch of 1601, so these are not Unix times.
file_time time_of(std::int64_t hundreds_of_ns) {
    return {hundreds_of_ns / 10'000'000, (hundreds_of_ns % 10'000'000) * 100};
}

std::int64_t ticks_of(FILETIME t) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4,294,967,301.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// Nullopt when the system does not say.
std::optional<file_identity> identity_of(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return std::nullopt;
    file_identity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    identity.modified = time_of(ticks_of(info.ftLastWriteTime));
    // The change time is not part of the first structure and takes a second call. If that fails,
    // the identity is still returned, without it.
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        identity.changed = time_of(basic.ChangeTime.QuadPart);
    }
    return identity;
}

// Opens for reading what `path` names; refuses folders, devices and pipes, so that none blocks
// or floods the reader.
win32::unique_handle open_regular(const std::string& path, DWORD access) {
    const std::wstring name = win32::wide(path);
    // Asked before the open because CreateFileW refuses a folder with a mere "access denied". A
    // failure here is not reported: the open below fails too and gives the reason.
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw profile_error(path + ": a folder, not a regular file");
    }
    // Full sharing lets others write, rename or delete the file while it is open, so a reader must
    // cope with a size that changes under it.
    win32::unique_handle file(::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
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

// Temporary files are ".<name>.save-XXXXXX" beside the target, held open by their writer.
std::wstring save_prefix(const std::wstring& target) { return L"." + target.substr(name_start(target)) + L".save-"; }
// Shared by the writer and by remove_abandoned_saves, which recognises leftovers by this exact
// length.
constexpr std::size_t unique_suffix_length = 6;

std::wstring unique_suffix() {
    static std::atomic<std::uint64_t> counter{0};
    // The counter separates calls within a process, the process id separates processes. Names may
    // still collide; CREATE_NEW in write_profile_file detects that and another suffix is tried.
    std::uint64_t seed = ::GetTickCount64() ^ (std::uint64_t{::GetCurrentProcessId()} << 32) ^ (counter++ * 0x9E3779B97F4A7C15u);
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
    // Taken before the bytes are read, so that a change made during the read can show as a
    // difference from current_identity later.
    const std::optional<file_identity> identity = identity_of(file.get());
    if (!identity) throw profile_error(path + ": " + win32::last_error_text());
    if (static_cast<std::uint64_t>(identity->size) > max_profile_bytes) too_large(path);

    file_contents contents{{}, *identity};
    contents.bytes.resize(static_cast<std::size_t>(identity->size) + 1);  // one more shows a file that grew
    std::size_t filled = 0;
    for (;;) {
        if (filled == contents.bytes.size()) {
            // The buffer stops growing at one byte over the limit. A file of exactly the limit
            // leaves that byte unfilled and passes; filling it proves the file too large.
            if (contents.bytes.size() > max_profile_bytes) too_large(path);
            contents.bytes.resize(std::min(contents.bytes.size() * 2, max_profile_bytes + 1));
        }
        DWORD n = 0;
        if (!::ReadFile(file.get(), contents.bytes.data() + filled, static_cast<DWORD>(contents.bytes.size() - filled), &n,
                        nullptr)) {
            throw profile_error(path + ": " + win32::last_error_text());
        }
        if (n == 0) break;
        filled += n;
    }
    contents.bytes.resize(filled);
    return contents;
}

file_identity current_identity(const std::string& path) {
    const win32::unique_handle file = open_regular(path, FILE_READ_ATTRIBUTES);
    const std::optional<file_identity> identity = identity_of(file.get());
    if (!identity) throw profile_error(path + ": " + win32::last_error_text());
    return *identity;
}

// Writes, flushes, closes and then renames, in that order; until the rename the target is
// untouched, and a step that fails throws after deleting the new file. Returns the identity of the
// file now in place, for comparison before the next save.
file_identity write_profile_file(const std::string& path, std::string_view bytes) {
    std::wstring target;
    try {
        target = target_of(path);
    } catch (const profile_error& e) {
        throw profile_error(std::string("cannot save ") + e.what());
    }
    // The same folder means the same volume, which the rename needs, as MoveFileExW is not allowed
    // to copy here.
    const std::wstring folder = target.substr(0, name_start(target));
    std::wstring temp;
    win32::unique_handle file;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temp = folder + save_prefix(target) + unique_suffix();
        // Not shared: a later start sees a save in progress where it cannot delete the file.
        file = win32::unique_handle(
            ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Only a taken name is worth another try; other errors would repeat with any suffix.
        if (!file && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!file) throw profile_error("cannot save " + path + " (create a file beside it): " + win32::last_error_text());
    auto failed = [&](const std::string& step) {
        // The reason is fetched first, because closing and deleting may overwrite the last error.
        // The file is closed next, since it is open unshared and could not be deleted.
        const std::string reason = win32::last_error_text();
        file.reset();
        ::DeleteFileW(temp.c_str());
        return profile_error("cannot save " + path + " (" + step + "): " + reason);
    };
    while (!bytes.empty()) {
        DWORD written = 0;
        // WriteFile counts in a DWORD, so large contents go in pieces: 3 GiB as 2,147,483,647 and
        // then 1,073,741,825 bytes.
        const DWORD size = bytes.size() > INT_MAX ? INT_MAX : static_cast<DWORD>(bytes.size());
        if (!::WriteFile(file.get(), bytes.data(), size, &written, nullptr) || written == 0) throw failed("write");
        bytes.remove_prefix(written);
    }
    // Flushed before the rename, so that the target's name does not come to stand for data not yet
    // written out.
    if (!::FlushFileBuffers(file.get())) throw failed("flush");
    file.reset();  // the rename needs the file closed
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string reason = win32::last_error_text();
        ::DeleteFileW(temp.c_str());
        throw profile_error("cannot save " + path + " (replace): " + reason);
    }
    const win32::unique_handle saved(::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The save has succeeded by now, so a failure to learn the identity is not thrown.
    const std::optional<file_identity> identity = saved ? identity_of(saved.get()) : std::nullopt;
    return identity ? *identity : file_identity{};  // one that matches no file: the next save refuses
}

// Clean-up is best effort: a path that cannot be resolved gives an empty list, and a file that
// cannot be deleted is left out of it.
std::vector<std::string> remove_abandoned_saves(const std::string& path) {
    std::vector<std::string> removed;
    std::wstring target;
    try {
        target = target_of(path);
    } catch (const profile_error&) {
        return removed;
    } catch (const std::runtime_error&) {
        return removed;
    }
    const std::wstring folder = target.substr(0, name_start(target));
    const std::wstring prefix = save_prefix(target);
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return removed;
    do {
        const std::wstring_view name = found.cFileName;
        // The search ignores case and can match short names, so the name is checked again. For
        // "p.json" the prefix has 13 characters and a leftover exactly 19. `continue` still runs
        // the loop condition, which fetches the next entry.
        if (!name.starts_with(prefix) || name.size() != prefix.size() + unique_suffix_length) continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        // A save in progress holds its file open unshared, and the delete fails.
        const std::wstring full = folder + std::wstring(name);
        if (::DeleteFileW(full.c_str())) removed.push_back(win32::narrow(full));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return removed;
}

}  // namespace sysprops
