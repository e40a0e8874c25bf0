// Owns a kernel handle; INVALID_HANDLE_VALUE and null both mean none.
#pragma once

#include <windows.h>

#include <utility>

namespace sysprops {

class unique_handle {
public:
    unique_handle() = default;
    explicit unique_handle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~unique_handle() { reset(); }
    unique_handle(unique_handle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    unique_handle& operator=(unique_handle&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void reset() noexcept {
        if (m_handle) ::CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

// A manual-reset event, not set; throws std::runtime_error when the system has none to give.
unique_handle make_event();

}  // namespace sysprops
