// The owning kernel handle; both null and INVALID_HANDLE_VALUE mean none.
#pragma once

#include <windows.h>

#include <utility>

namespace zvrpc {

// Move-only, because the declared move operations suppress copying, so two objects do not close
// the same handle. Null is the one stored form of empty.
class unique_handle {
public:
    unique_handle() noexcept = default;
    explicit unique_handle(HANDLE handle) noexcept : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    unique_handle(unique_handle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    // Swaps instead of closing: the old handle lives on in `other` until that is reset or
    // destroyed, and self-assignment changes nothing.
    unique_handle& operator=(unique_handle&& other) noexcept {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    ~unique_handle() { reset(); }

    HANDLE get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }
    void reset() noexcept {
        if (m_handle) CloseHandle(std::exchange(m_handle, nullptr));
    }

private:
    HANDLE m_handle = nullptr;
};

}  // namespace zvrpc
