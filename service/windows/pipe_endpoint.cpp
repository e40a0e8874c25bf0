#include "pipe_endpoint.h"

#include <stdexcept>
#include <utility>

#include "listener.h"
#include "served_accounts.h"
#include "win32/error_text.h"
#include "win32/text.h"
#include "wire/endpoint_name.h"

namespace sysprops {
namespace {

constexpr DWORD pipe_buffer_size = 64 * 1024;

}  // namespace

pipe_endpoint::pipe_endpoint(const service_options& options)
    : m_security(pipe_grants({options.system, options.allowed_sids})) {
    const std::u16string path = zvrpc::pipe_path(std::u16string(options.pipe_prefix.begin(), options.pipe_prefix.end()),
                                                 std::u16string(options.endpoint.begin(), options.endpoint.end()));
    m_path.assign(path.begin(), path.end());  // the prefix and endpoint are plain ASCII names
    m_name = win32::narrow(m_path);
    // FILE_FLAG_FIRST_PIPE_INSTANCE refuses a name that exists already; Wine 8 makes the
    // instance anyway, so an existing pipe is looked for first (without connecting to it).
    if (::WaitNamedPipeW(m_path.c_str(), 1) || ::GetLastError() == ERROR_SEM_TIMEOUT) {
        throw std::runtime_error("another process holds " + m_name + " already");
    }
    m_waiting = make_instance(true);
    if (!m_waiting) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) {
            throw std::runtime_error("another process holds " + m_name + " already: " + win32::error_text(error));
        }
        throw std::runtime_error("cannot create " + m_name + ": " + win32::error_text(error));
    }
}

win32::unique_handle pipe_endpoint::hand_over() {
    win32::unique_handle next = make_instance(false);
    if (!next) return next;
    return std::exchange(m_waiting, std::move(next));
}

win32::unique_handle pipe_endpoint::make_instance(bool first) {
    const DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    const DWORD pipe_mode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    return win32::unique_handle(::CreateNamedPipeW(m_path.c_str(), open_mode, pipe_mode, PIPE_UNLIMITED_INSTANCES,
                                                   pipe_buffer_size, pipe_buffer_size, 0, m_security.attributes()));
}

listening_endpoint listen_at_endpoint(const service_options& options) { return listening_endpoint(options); }

}  // namespace sysprops
