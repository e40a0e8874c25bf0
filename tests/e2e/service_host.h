// What the end-to-end fixture needs of the platform beyond the service's process: a private
// endpoint for each test's world and the RPC client's settings. One implementation per platform
// (a runtime folder; a pipe prefix).
#pragma once

#include <string>
#include <vector>

#include "service_child.h"

namespace e2e {

// The service in a process of its own, as every suite starts it.
using test_support::binary_folder;
using test_support::ending;
using test_support::name_of;
using test_support::service_child;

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

// Service options under which it refuses the caller's user.
std::vector<std::string> serving_another_user_only();

}  // namespace e2e
