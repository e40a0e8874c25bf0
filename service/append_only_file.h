// A file opened for appending only (created private to the service's user when missing), to
// which whole texts are added with one call each where the system allows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sysprops {

class append_only_file {
public:
    append_only_file() = default;
    // Throws std::runtime_error with the system's reason.
    explicit append_only_file(const std::string& path);
    ~append_only_file() { close(); }
    append_only_file(append_only_file&& other) noexcept : m_handle(other.m_handle) { other.m_handle = closed; }
    append_only_file& operator=(append_only_file&& other) noexcept {
        if (this != &other) {
            close();
            m_handle = other.m_handle;
            other.m_handle = closed;
        }
        return *this;
    }

    explicit operator bool() const { return m_handle != closed; }

    // Adds all of `bytes`, or as much as the disk takes: a full disk must not stop the service.
    void append(std::string_view bytes) const;

private:
    static constexpr std::intptr_t closed = -1;
    void close() noexcept;  // the platform's part, with opening and appending
    std::intptr_t m_handle = closed;  // the descriptor or handle of the platform
};

}  // namespace sysprops
