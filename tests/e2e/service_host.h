// What the end-to-end fixture needs of the platform: a private endpoint for each test's world,
// the service in a process of its own, started and ended within bounds, and the RPC client's
// settings. One implementation per platform (POSIX processes and a runtime folder; Windows
// processes and a pipe prefix).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace e2e {

// How a service ends: clean (SIGTERM; Ctrl+Break to its process group) or as a crash (SIGKILL;
// TerminateProcess), which leaves behind whatever a clean stop removes.
enum class ending { clean, crash };
const char* name_of(ending how);

// The simulated service in a process of its own, ready once it said that it listens. Going, it
// stops cleanly, killed after a bound.
class running_service {
public:
    running_service() = default;
    running_service(const running_service&) = delete;
    running_service& operator=(const running_service&) = delete;
    virtual ~running_service() = default;

    // Ends it and waits, bounded; its exit status, or -1 when it had to be killed.
    virtual int end(ending how) = 0;
};

// Starts the service beside the test binary with the arguments and waits, bounded, for its
// "listening on" line. Throws std::runtime_error when it does not come up in time.
std::unique_ptr<running_service> start_service_process(std::vector<std::string> arguments);

// A temp folder and an endpoint of its own, which this process's RPC client is pointed at (its
// settings, also seen by the processes it starts) while this lives. The call time-out is bounded
// here so that no test waits the client's default.
class private_endpoint {
public:
    private_endpoint();
    private_endpoint(const private_endpoint&) = delete;
    private_endpoint& operator=(const private_endpoint&) = delete;
    ~private_endpoint();

    const std::string& root() const { return m_root; }  // UTF-8
    // The service's options that put its endpoint here.
    const std::vector<std::string>& service_options() const { return m_service_options; }

private:
    std::string m_root;
    std::vector<std::string> m_service_options;
};

// Sets one of the RPC client's settings (an environment variable) for this process and those it
// starts; nullptr clears it.
void set_setting(const char* name, const char* value);

// The folder of the test binary, the service and the libraries (UTF-8).
std::string binary_folder();

// Service options under which it refuses the caller's user.
std::vector<std::string> serving_another_user_only();

}  // namespace e2e
