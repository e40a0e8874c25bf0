// Serves the endpoint's named pipe, \\.\pipe\<prefix><endpoint>: one thread keeps an instance
// waiting for the next client, learns who connects, makes room within the limits and gives the
// connection a thread of its own (pipe_connection.h), until the service stops.
//
// The pipe is byte mode, local clients only. Its DACL gives the service's own account (and, for a
// system service, Administrators) full access and the accounts it serves the rights to call
// alone (FILE_GENERIC_READ | FILE_WRITE_DATA: no FILE_CREATE_PIPE_INSTANCE); each connection's
// client is then checked against those accounts. Its first instance is made with
// FILE_FLAG_FIRST_PIPE_INSTANCE, so that the service never shares a name that another process
// made first, and one instance stays open from then until the stop, so that no other process
// can make the name its own between two clients.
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
#include "security_descriptor.h"
#include "service_options.h"
#include "win32/account_sid.h"
#include "win32/unique_handle.h"

namespace sysprops {

class pipe_server {
public:
    // Makes the first instance of the pipe. Throws std::runtime_error when it cannot, saying so
    // when another process holds the name.
    pipe_server(const service_options& options, device_profile& profile, journal& journal,
                connection_bounds bounds = {}, connection_times times = {});
    pipe_server(const pipe_server&) = delete;
    pipe_server& operator=(const pipe_server&) = delete;
    ~pipe_server();

    // \\.\pipe\NAME, UTF-8.
    const std::string& name() const { return m_name; }

    // Serves until `stop` (a manual-reset event) is set, then ends every connection, waits for
    // their threads and returns.
    void run(HANDLE stop);

private:
    struct running {
        std::unique_ptr<pipe_connection> connection;
        std::thread thread;
    };

    win32::unique_handle make_instance(bool first);
    void start_serving(win32::unique_handle pipe, HANDLE stop);
    user_key key_of(const std::string& sid);
    // Joins the threads of connections that ended; all of them when `every` (after the stop).
    void reap(bool every);

    security_descriptor m_security;
    const std::vector<win32::account_sid> m_allowed;
    const std::vector<win32::account_sid> m_denied;
    std::wstring m_path;
    std::string m_name;
    command_handling m_commands;
    journal& m_journal;
    connection_limits m_limits;
    const connection_times m_times;
    win32::unique_handle m_waiting;  // the instance that the next client reaches
    std::map<std::string, user_key> m_user_keys;
    std::list<running> m_running;
};

}  // namespace sysprops
