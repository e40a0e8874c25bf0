// The fixture's platform pieces on Unix: a private runtime folder for the service's socket.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "service_host.h"

namespace e2e {
namespace {

// Bounds every call that a test does not bound itself: no test waits the default 30 s.
constexpr const char* default_call_timeout_ms = "5000";

}  // namespace

private_endpoint::private_endpoint() {
    char folder[] = "/tmp/zv-e2e-XXXXXX";
    if (!::mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
    m_root = folder;
    const std::string runtime_dir = m_root + "/run";
    m_service_options = {"--runtime-dir", runtime_dir};
    set_setting("ZV_RPC_RUNTIME_DIR", runtime_dir.c_str());
    set_setting("ZV_RPC_TIMEOUT_MS", default_call_timeout_ms);
    set_setting("ZV_RPC_SERVICE_UID", nullptr);
}

private_endpoint::~private_endpoint() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
    set_setting("ZV_RPC_RUNTIME_DIR", nullptr);
    set_setting("ZV_RPC_TIMEOUT_MS", nullptr);
}

void set_setting(const char* name, const char* value) {
    if (value) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

std::vector<std::string> serving_another_user_only() { return {"--deny-uid", std::to_string(::getuid())}; }

}  // namespace e2e
