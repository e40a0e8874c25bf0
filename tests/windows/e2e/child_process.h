// A child process of a test on Windows: started suspended, put in a job that ends it should the
// test process die, then resumed; its standard output (and error, when asked) read through pipes.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace e2e {

// A handle closed when it goes.
class owned_handle {
public:
    owned_handle() = default;
    explicit owned_handle(HANDLE h) : m_handle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    owned_handle(const owned_handle&) = delete;
    owned_handle& operator=(const owned_handle&) = delete;
    owned_handle(owned_handle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    owned_handle& operator=(owned_handle&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    ~owned_handle() { reset(); }
    void reset() {
        if (m_handle) CloseHandle(m_handle);
        m_handle = nullptr;
    }
    HANDLE get() const { return m_handle; }
    HANDLE* put() {
        reset();
        return &m_handle;
    }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    HANDLE m_handle = nullptr;
};

struct child_process {
    owned_handle process;
    DWORD id = 0;
    owned_handle out;  // the read ends
    owned_handle err;  // only when asked; else the child writes to this process's stderr
};

// Starts `program` (beside the test binary) with the arguments, quoted for its command line.
// `environment`, when given, is a block of "NAME=value" strings, each ended by a NUL, the block
// by another. Throws std::runtime_error when it cannot start.
child_process start_child(const std::wstring& program, const std::vector<std::string>& arguments, DWORD flags,
                          bool capture_err, const std::wstring* environment = nullptr);

// Appends what `pipe` holds without waiting; false once the child closed it and all was read.
bool read_available(HANDLE pipe, std::string& into);

}  // namespace e2e
