// A file opened for appending only (created private to the service's user when missing), to
// which whole texts are added with one call each where the system allows: a text is in the file
// entirely or not at all.
#pragma once

#include <cstdint>
#include <optional>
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

    // Adds all of `bytes`, or nothing: a write that the disk cut short is taken back to the
    // length the file had. The system's reason when it did not add them.
    std::optional<std::string> append(std::string_view bytes) const;

    // The length of a regular file; nullopt for anything else (a device, a pipe), which has none.
    std::optional<std::uint64_t> length() const;

private:
    static constexpr std::intptr_t closed = -1;
    void close() noexcept;            // the platform's part, with opening and appending
    std::intptr_t m_handle = closed;  // the descriptor or handle of the platform
};

// Renames `from` to `to`, replacing it; the system's reason when it cannot.
std::optional<std::string> rename_replacing(const std::string& from, const std::string& to);

}  // namespace sysprops
