#include "pipe_server.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "client_user.h"
#include "listener.h"
#include "logging/log.h"
#include "win32/error_text.h"

namespace sysprops {
namespace {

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

pipe_server::pipe_server(pipe_endpoint& endpoint, const service_options& options, device_profile& profile,
                         journal& journal, connection_bounds bounds, connection_times times)
    : m_endpoint(endpoint),
      m_allowed(parsed(options.allowed_sids)),
      m_denied(parsed(options.denied_sids)),
      m_commands(options, profile, journal),
      m_journal(journal),
      m_limits(bounds),
      m_times(times) {}

pipe_server::~pipe_server() { reap(true); }

void pipe_server::run(HANDLE stop) {
    // The endpoint holds an instance until the stop, and replaces it only by one made already:
    // the name is never free for another process to create it.
    const win32::unique_handle connected_event = win32::make_event();
    for (;;) {
        reap(false);
        if (::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) break;
        OVERLAPPED connecting{};
        connecting.hEvent = connected_event.get();
        ::ResetEvent(connected_event.get());
        const HANDLE waiting = m_endpoint.waiting();
        bool connected = ::ConnectNamedPipe(waiting, &connecting) != FALSE;
        const DWORD error = connected ? ERROR_SUCCESS : ::GetLastError();
        if (error == ERROR_PIPE_CONNECTED) {
            connected = true;
        } else if (error == ERROR_IO_PENDING) {
            const HANDLE waits[] = {stop, connected_event.get()};
            const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            DWORD unused = 0;
            if (woken != WAIT_OBJECT_0 + 1) {
                ::CancelIoEx(waiting, &connecting);
                ::GetOverlappedResult(waiting, &connecting, &unused, TRUE);
                break;
            }
            connected = ::GetOverlappedResult(waiting, &connecting, &unused, FALSE) != FALSE;
        }
        if (!connected) {
            // ERROR_NO_DATA: the client came and went already. Whatever it was, the instance
            // is disconnected and waits again; one that keeps failing does not make this spin.
            const DWORD failure = ::GetLastError();
            ::DisconnectNamedPipe(waiting);
            if (failure != ERROR_NO_DATA && ::WaitForSingleObject(stop, 10) == WAIT_OBJECT_0) break;
            continue;
        }
        // The next client finds an instance waiting while this one is served.
        win32::unique_handle pipe = m_endpoint.hand_over();
        if (!pipe) {
            // Handing this one over would leave no instance of ours once its client goes: it is
            // turned away instead, and the instance waits for the next client.
            log::warning("cannot create another instance of " + m_endpoint.where() +
                         ", so a client is turned away: " + win32::last_error_text());
            ::DisconnectNamedPipe(waiting);
            if (::WaitForSingleObject(stop, 100) == WAIT_OBJECT_0) break;
            continue;
        }
        start_serving(std::move(pipe), stop);
    }
    m_endpoint.close();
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

void serve_connections(listening_endpoint& endpoint, stop_event stop, const service_options& options,
                       device_profile& profile, journal& journal, connection_bounds bounds, connection_times times) {
    pipe_server server(endpoint, options, profile, journal, bounds, times);
    server.run(stop);
}

}  // namespace sysprops
