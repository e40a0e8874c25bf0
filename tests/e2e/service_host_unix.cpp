// The fixture's platform pieces on POSIX: the service through transport_test::service_process,
// reaped should the test process die, and a private runtime folder for its socket.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "crash_reaper.h"
#include "service_host.h"
#include "service_process.h"

namespace e2e {
namespace {

// Bounds every call that a test does not bound itself: no test waits the default 30 s.
constexpr const char* default_call_timeout_ms = "5000";

class posix_service final : public running_service {
public:
    explicit posix_service(std::vector<std::string> arguments) : m_process(std::move(arguments)) {
        m_pid = m_process.pid();
        reap_on_crash(m_pid);
    }
    ~posix_service() override {
        if (m_process.running()) m_process.stop(SIGTERM);
        forget_on_crash(m_pid);
    }
    int end(ending how) override { return m_process.stop(how == ending::clean ? SIGTERM : SIGKILL); }

private:
    transport_test::service_process m_process;
    pid_t m_pid = -1;
};

}  // namespace

const char* name_of(ending how) { return how == ending::clean ? "clean stop (SIGTERM)" : "crash (SIGKILL)"; }

std::unique_ptr<running_service> start_service_process(std::vector<std::string> arguments) {
    install_crash_reaper();
    return std::make_unique<posix_service>(std::move(arguments));
}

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

std::string binary_folder() { return transport_test::binary_folder(); }

std::vector<std::string> serving_another_user_only() { return {"--deny-uid", std::to_string(::getuid())}; }

}  // namespace e2e
