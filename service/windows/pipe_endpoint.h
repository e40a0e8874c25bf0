// The service's named pipe, \\.\pipe\<prefix><endpoint>: byte mode, local clients only. Its DACL
// gives the service's own account (and, for a system service, Administrators) full access and the
// accounts it serves the rights to call alone (FILE_GENERIC_READ | FILE_WRITE_DATA: no
// FILE_CREATE_PIPE_INSTANCE). Its first instance is made with FILE_FLAG_FIRST_PIPE_INSTANCE, so
// that the service never shares a name that another process made first, and one instance stays
// open from then until it is closed, so that no other process can make the name its own between
// two clients.
#pragma once

#include <windows.h>

#include <string>

#include "security_descriptor.h"
#include "service_options.h"
#include "win32/unique_handle.h"

namespace sysprops {

class pipe_endpoint {
public:
    // Makes the first instance. Throws std::runtime_error when it cannot, saying so when another
    // process holds the name.
    explicit pipe_endpoint(const service_options& options);
    pipe_endpoint(const pipe_endpoint&) = delete;
    pipe_endpoint& operator=(const pipe_endpoint&) = delete;

    // \\.\pipe\NAME, UTF-8.
    const std::string& where() const { return m_name; }

    // The instance that the next client reaches (opened for overlapped I/O).
    HANDLE waiting() const { return m_waiting.get(); }

    // The waiting instance, for its client to be served, with a new instance waiting in its
    // place; an empty handle, the waiting instance left as it is, when no other can be made (the
    // system's reason in GetLastError).
    win32::unique_handle hand_over();

    // Gives the name up: no client reaches the service any more.
    void close() { m_waiting.reset(); }

private:
    win32::unique_handle make_instance(bool first);

    security_descriptor m_security;
    std::wstring m_path;
    std::string m_name;
    win32::unique_handle m_waiting;
};

}  // namespace sysprops
