// Owns a kernel handle; null and INVALID_HANDLE_VALUE both mean none.
#pragma once

#include <windows.h>

#include <utility>

namespace win32 {

class unique_handle {
public:
    unique_handle() noexcept = default;
    explicit unique_handle(HANDLE handle) noexcept : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    unique_handle(const unique_handle&) = delete;
    unique_handle& operator=(const unique_handle&) = delete;
    unique_handle(unique_handle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    unique_handle& operator=(unique_handle&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    ~unique_handle() { reset(); }

    HANDLE get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }
    void reset() noexcept {
        if (m_handle) ::CloseHandle(std::exchange(m_handle, nullptr));
    }
    // For a call that writes a handle out; what was held goes first.
    HANDLE* put() noexcept {
        reset();
        return &m_handle;
    }

private:
    HANDLE m_handle = nullptr;
};

// A manual-reset event, not set; throws std::runtime_error when the system has none to give.
unique_handle make_event();

}  // namespace win32
