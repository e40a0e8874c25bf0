// Serves the connections of the service's named pipe (pipe_endpoint.h): one thread waits for the
// next client at the waiting instance, learns who connects, makes room within the limits and gives
// the connection a thread of its own (pipe_connection.h), until the service stops. Each
// connection's client is checked against the accounts the service serves.
#pragma once

#include <windows.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "command_handling.h"
#include "connection_limits.h"
#include "pipe_connection.h"
#include "pipe_endpoint.h"
#include "service_options.h"
#include "win32/account_sid.h"
#include "win32/unique_handle.h"

namespace sysprops {

class pipe_server {
public:
    // Serves the clients of `endpoint`, which it closes when it stops.
    pipe_server(pipe_endpoint& endpoint, const service_options& options, device_profile& profile, journal& journal,
                connection_bounds bounds = {}, connection_times times = {});
    pipe_server(const pipe_server&) = delete;
    pipe_server& operator=(const pipe_server&) = delete;
    ~pipe_server();

    // Serves until `stop` (a manual-reset event) is set, then ends every connection, waits for
    // their threads and returns.
    void run(HANDLE stop);

private:
    struct running {
        std::unique_ptr<pipe_connection> connection;
        std::thread thread;
    };

    void start_serving(win32::unique_handle pipe, HANDLE stop);
    user_key key_of(const std::string& sid);
    // Joins the threads of connections that ended; all of them when `every` (after the stop).
    void reap(bool every);

    pipe_endpoint& m_endpoint;
    const std::vector<win32::account_sid> m_allowed;
    const std::vector<win32::account_sid> m_denied;
    command_handling m_commands;
    journal& m_journal;
    connection_limits m_limits;
    const connection_times m_times;
    std::map<std::string, user_key> m_user_keys;
    std::list<running> m_running;
};

}  // namespace sysprops
