// sysprops-service as a child process, started as a shell or systemd would start it: directly,
// or with its listening socket handed over (socket activation: LISTEN_FDS and LISTEN_PID, the
// socket at descriptor 3). Its log goes to a file; every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "wire/frame.h"
#include "wire/unix/unique_fd.h"

namespace service_test {

struct launch {
    std::vector<std::string> arguments;  // after the program name
    std::string log_file;                // stderr goes here
    zvrpc::unique_fd* passed_socket = nullptr;  // socket activation with this listening socket
    std::string notify_socket;           // NOTIFY_SOCKET, when set
    int ready_fd = -1;                   // becomes descriptor 4 in the child (--ready-fd 4)
    bool log_is_journal = false;         // JOURNAL_STREAM names the log file, as journald's does
};

class running_service {
public:
    // Starts <bin>/sysprops-service; waits for nothing.
    explicit running_service(const launch& how);
    running_service(const running_service&) = delete;
    running_service& operator=(const running_service&) = delete;
    ~running_service();

    pid_t pid() const { return m_pid; }
    bool running() const { return m_pid > 0; }

    // The path of its "listening on PATH" line on stdout; throws std::runtime_error when it
    // ends or says something else first, or says nothing within 10 s.
    std::string wait_until_listening();

    // What it writes to stdout from here until it closes it (within 5 s).
    std::string rest_of_output();

    void signal(int number) const;
    // Waits for the exit: its status (128 + signal for a signal), or -1 when it had to be killed.
    int wait_for_exit(std::chrono::milliseconds limit = std::chrono::seconds(5));
    int stop(int number) {
        signal(number);
        return wait_for_exit();
    }

private:
    pid_t m_pid = -1;
    zvrpc::unique_fd m_stdout;
};

// One command over a new connection to the socket at `path`; nullopt when nobody answers.
std::optional<zvrpc::response_frame> call(const std::string& path, std::uint32_t command_id,
                                          std::u16string_view request = u"{}");

// A listening Unix socket at `path`, as systemd makes one for a socket unit.
zvrpc::unique_fd listening_socket(const std::string& path);

// The folder of the test binary, the service and the sample profile.
std::string binary_folder();

}  // namespace service_test
