#include "pipe_server.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "client_user.h"
#include "logging/log.h"
#include "wire/endpoint_name.h"
#include "served_accounts.h"
#include "win32/error_text.h"
#include "win32/text.h"

namespace sysprops {
namespace {

constexpr DWORD pipe_buffer_size = 64 * 1024;
// The key of every client whose account the service cannot learn.
constexpr user_key unknown_user = 0xFFFFFFFFu;

std::vector<win32::account_sid> parsed(const std::vector<std::string>& sids) {
    std::vector<win32::account_sid> parsed;
    for (const std::string& sid : sids) {
        std::optional<win32::account_sid> one = win32::account_sid::parse(sid);
        if (!one) throw std::runtime_error("not a SID: " + sid);
        parsed.push_back(std::move(*one));
    }
    return parsed;
}

}  // namespace

pipe_server::pipe_server(const service_options& options, device_profile& profile, journal& journal,
                         connection_bounds bounds, connection_times times)
    : m_security(pipe_grants({options.system, options.allowed_sids})), m_allowed(parsed(options.allowed_sids)), m_denied(parsed(options.denied_sids)),
      m_commands(options, profile, journal), m_journal(journal), m_limits(bounds), m_times(times) {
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

pipe_server::~pipe_server() { reap(true); }

win32::unique_handle pipe_server::make_instance(bool first) {
    const DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    const DWORD pipe_mode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    return win32::unique_handle(::CreateNamedPipeW(m_path.c_str(), open_mode, pipe_mode, PIPE_UNLIMITED_INSTANCES,
                                                   pipe_buffer_size, pipe_buffer_size, 0, m_security.attributes()));
}

void pipe_server::run(HANDLE stop) {
    // m_waiting holds an instance from the constructor until the stop, and is replaced only by one
    // made already: the name is never free for another process to create it.
    const win32::unique_handle connected_event = win32::make_event();
    for (;;) {
        reap(false);
        if (::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) break;
        OVERLAPPED connecting{};
        connecting.hEvent = connected_event.get();
        ::ResetEvent(connected_event.get());
        bool connected = ::ConnectNamedPipe(m_waiting.get(), &connecting) != FALSE;
        const DWORD error = connected ? ERROR_SUCCESS : ::GetLastError();
        if (error == ERROR_PIPE_CONNECTED) {
            connected = true;
        } else if (error == ERROR_IO_PENDING) {
            const HANDLE waits[] = {stop, connected_event.get()};
            const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            DWORD unused = 0;
            if (woken != WAIT_OBJECT_0 + 1) {
                ::CancelIoEx(m_waiting.get(), &connecting);
                ::GetOverlappedResult(m_waiting.get(), &connecting, &unused, TRUE);
                break;
            }
            connected = ::GetOverlappedResult(m_waiting.get(), &connecting, &unused, FALSE) != FALSE;
        }
        if (!connected) {
            // ERROR_NO_DATA: the client came and went already. Whatever it was, the instance
            // is disconnected and waits again; one that keeps failing does not make this spin.
            const DWORD failure = ::GetLastError();
            ::DisconnectNamedPipe(m_waiting.get());
            if (failure != ERROR_NO_DATA && ::WaitForSingleObject(stop, 10) == WAIT_OBJECT_0) break;
            continue;
        }
        // The next client finds an instance waiting while this one is served.
        win32::unique_handle next = make_instance(false);
        if (!next) {
            // Handing this one over would leave no instance of ours once its client goes: it is
            // turned away instead, and the instance waits for the next client.
            log::warning("cannot create another instance of " + m_name + ", so a client is turned away: " +
                         win32::last_error_text());
            ::DisconnectNamedPipe(m_waiting.get());
            if (::WaitForSingleObject(stop, 100) == WAIT_OBJECT_0) break;
            continue;
        }
        start_serving(std::exchange(m_waiting, std::move(next)), stop);
    }
    m_waiting.reset();
    reap(true);
}

void pipe_server::start_serving(win32::unique_handle pipe, HANDLE stop) {
    const client_account client = identify_client(pipe.get(), m_allowed, m_denied);
    const std::optional<std::string>& sid = client.user;
    auto connection = std::make_unique<pipe_connection>(std::move(pipe), client.allowed,
                                                        sid ? "user " + *sid : std::string("a user it cannot learn"),
                                                        m_commands, m_journal, m_limits, m_times, stop);
    connection->user = sid ? key_of(*sid) : unknown_user;
    connection->made_progress(steady::now());
    if (!m_limits.admit(*connection)) return;  // no room can be made: closed at once
    running& slot = m_running.emplace_back(running{std::move(connection), {}});
    try {
        slot.thread = std::thread([c = slot.connection.get()] { c->serve(); });
    } catch (const std::system_error& e) {
        log::warning(std::string("cannot start a thread for a connection: ") + e.what());
        m_limits.leave(*slot.connection);
        m_running.pop_back();
    }
}

user_key pipe_server::key_of(const std::string& sid) {
    const auto [at, added] = m_user_keys.try_emplace(sid, static_cast<user_key>(m_user_keys.size()));
    return at->second;
}

void pipe_server::reap(bool every) {
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (!every && !it->connection->finished()) {
            ++it;
            continue;
        }
        if (it->thread.joinable()) it->thread.join();
        it = m_running.erase(it);
    }
}

}  // namespace sysprops
