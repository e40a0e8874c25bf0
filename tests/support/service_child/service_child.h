// The simulated service as a child process of a test or benchmark: started from the folder of the
// running binary, ready once its first line says where it listens, ended within bounds, and never
// outliving the process that started it. One interface for every suite; service_child_unix.cpp
// and service_child_windows.cpp build it on each system's processes.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace test_support {

// The folder of the running binary, which also holds the service and the libraries (UTF-8).
std::string binary_folder();

// How a service ends: clean (SIGTERM; Ctrl+Break to its process group) or as a crash (SIGKILL;
// TerminateProcess), which leaves behind whatever a clean stop removes.
enum class ending { clean, crash };
const char* name_of(ending how);

struct service_launch {
    std::vector<std::string> arguments;  // after the program name
#ifndef _WIN32
    // What a Unix supervisor hands the service, as a shell or systemd starts it.
    std::string log_file;         // stderr goes here; when empty, to this process's stderr
    int passed_socket = -1;       // socket activation (LISTEN_FDS, LISTEN_PID): becomes descriptor 3
    std::string notify_socket;    // NOTIFY_SOCKET, when set
    int ready_fd = -1;            // becomes descriptor 4 in the child (--ready-fd 4)
    bool log_is_journal = false;  // JOURNAL_STREAM names the log file, as journald's does
#endif
};

class service_child {
public:
    // Starts the service as `how` says and waits for nothing. Throws std::runtime_error when it
    // cannot start.
    explicit service_child(const service_launch& how);
    service_child(const service_child&) = delete;
    service_child& operator=(const service_child&) = delete;
    // Ends it cleanly when it still runs, killed after a bound.
    ~service_child();

    // Where its "listening on" line says it listens. Throws std::runtime_error, having ended it,
    // when it ends or says something else first, or says nothing within 10 s.
    std::string wait_until_listening();
    const std::string& endpoint() const { return m_endpoint; }  // empty until it listened

    bool running() const;
    // Ends it and waits, bounded: its exit status (128 + signal for a signal on Unix), or -1
    // when it had to be killed.
    int end(ending how);

#ifndef _WIN32
    pid_t pid() const;
    void signal(int number) const;
    // Waits for it to exit by itself, killed after `limit`: its status as end() gives it (again,
    // once it was waited for).
    int wait_for_exit(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // What it writes to stdout from here until it closes it (within 5 s).
    std::string rest_of_output();
#endif

private:
    struct process;  // the system's handles
    std::unique_ptr<process> m_process;
    std::string m_endpoint;
};

// Starts the service with the arguments and waits, bounded, for it to listen.
std::unique_ptr<service_child> start_service(std::vector<std::string> arguments);

}  // namespace test_support
