#include "device_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "profile_format.h"
#include "protocol/unique_fd.h"
#include "wtf8.h"

namespace sysprops {
namespace {

std::string read_file(const std::string& path) {
    const zvrpc::unique_fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) throw profile_error(path + ": " + std::strerror(errno));
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw profile_error(path + ": " + std::strerror(errno));
        if (n == 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Temp file in the same folder, fsync, rename, fsync of the folder: a crash leaves either the
// old profile or the new one, never a part of one.
void replace_file(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".tmp." + std::to_string(::getpid());
    auto failed = [&](const char* step) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw profile_error("cannot save " + path + " (" + step + "): " + std::strerror(error));
    };
    {
        const zvrpc::unique_fd file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!file) failed("create");
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed("write");
            written += static_cast<std::size_t>(n);
        }
        if (::fsync(file.get()) != 0) failed("fsync");
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) failed("rename");
    const zvrpc::unique_fd folder(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
}

}  // namespace

device_profile::device_profile(std::string path) : m_path(std::move(path)) {
    try {
        m_state = parse_profile(from_file_text(read_file(m_path)));
    } catch (const profile_error& e) {
        const std::string what = e.what();
        throw profile_error(what.rfind(m_path, 0) == 0 ? what : m_path + ": " + what);
    }
}

void device_profile::save_through(std::uint64_t generation) {
    const std::lock_guard save(m_save_mutex);
    if (m_saved_generation >= generation) return;  // a later save already wrote this change
    std::u16string text;
    std::uint64_t latest = 0;
    {
        const std::lock_guard lock(m_state_mutex);
        text = format_profile(m_state);
        latest = m_generation;
    }
    replace_file(m_path, to_file_text(text));
    m_saved_generation = latest;
}

}  // namespace sysprops
