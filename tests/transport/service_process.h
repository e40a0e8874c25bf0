// The simulated service as a child process: started with posix_spawn, ready once it printed its
// "listening on" line, and gone when this object goes. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace transport_test {

class service_process {
public:
    // Starts <bin>/sysprops-service with the arguments and waits for it to listen. Throws
    // std::runtime_error when it does not come up in time.
    explicit service_process(std::vector<std::string> arguments);
    service_process(const service_process&) = delete;
    service_process& operator=(const service_process&) = delete;
    ~service_process();

    const std::string& socket_path() const { return m_socket_path; }
    pid_t pid() const { return m_pid; }
    bool running() const { return m_pid > 0; }

    // Sends `signal` and waits for the exit; the exit status, or -1 when it had to be killed.
    int stop(int signal);
    // Kills it at once, leaving its socket file behind as a crash would.
    void kill_now();

private:
    int wait_for_exit(std::chrono::milliseconds limit);

    pid_t m_pid = -1;
    int m_stdout = -1;
    std::string m_socket_path;
};

// The folder that holds the test binary, the service and the libraries.
std::string binary_folder();

}  // namespace transport_test
