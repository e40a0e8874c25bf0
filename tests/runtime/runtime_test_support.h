// Helpers that several runtime tests share: temporary folders, an observable reference count,
// and the folder that the test binary and the built libraries live in.
#pragma once

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "comkit/implements.h"

namespace runtime_tests {

inline std::filesystem::path binary_directory() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class temporary_directory {
public:
    temporary_directory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "runtime-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    temporary_directory(const temporary_directory&) = delete;
    temporary_directory& operator=(const temporary_directory&) = delete;
    ~temporary_directory() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

// Runs the rest of a scope in another working folder.
class working_directory {
public:
    explicit working_directory(const std::filesystem::path& path) : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    working_directory(const working_directory&) = delete;
    working_directory& operator=(const working_directory&) = delete;
    ~working_directory() {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }

private:
    std::filesystem::path m_previous;
};

struct ITestProbe : IUnknown {
    static constexpr IID iid{0x5A1E0C11, 0x7D3B, 0x4C52, {0x9E, 0x10, 0x3B, 0x6F, 0x21, 0x44, 0x80, 0x0D}};
};

// An object whose reference count a test can read; non_agile so that it makes no marshaler.
struct probe final : comkit::implements<probe, ITestProbe, comkit::non_agile> {
    ULONG references() noexcept {
        AddRef();
        return Release();
    }
};

}  // namespace runtime_tests
