#include "service_child.h"

#include <windows.h>

#include <stdexcept>
#include <thread>

#include "child_process.h"
#include "win32/text.h"

namespace test_support {
namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr auto listen_limit = 10s;
constexpr DWORD stop_limit_ms = 5000;

}  // namespace

struct service_child::process {
    child_process child;
};

std::string binary_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return win32::narrow(path.substr(0, path.find_last_of(L"\\/")));
}

const char* name_of(ending how) {
    return how == ending::clean ? "clean stop (Ctrl+Break)" : "crash (TerminateProcess)";
}

// In a process group of its own, so that Ctrl+Break reaches it alone.
service_child::service_child(const service_launch& how)
    : m_process(std::make_unique<process>(process{start_child(win32::wide(binary_folder()) + L"\\sysprops-service.exe",
                                                              how.arguments, CREATE_NEW_PROCESS_GROUP, false)})) {}

service_child::~service_child() {
    if (running()) end(ending::clean);
}

std::string service_child::wait_until_listening() {
    std::string seen;
    const auto until = clock_type::now() + listen_limit;
    while (seen.find('\n') == std::string::npos) {
        if (!read_available(m_process->child.out.get(), seen)) {
            const int status = end(ending::crash);
            throw std::runtime_error("the service ended before it listened (status " + std::to_string(status) +
                                     "), having printed: " + seen);
        }
        if (seen.find('\n') != std::string::npos) break;
        if (clock_type::now() > until) {
            end(ending::crash);
            throw std::runtime_error("the service did not say that it listens within 10 s");
        }
        std::this_thread::sleep_for(2ms);
    }
    std::string line = seen.substr(0, seen.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string prefix = "listening on ";
    if (line.rfind(prefix + "\\\\.\\pipe\\", 0) != 0) {
        end(ending::crash);
        throw std::runtime_error("unexpected first line from the service: " + line);
    }
    m_endpoint = line.substr(prefix.size());
    return m_endpoint;
}

bool service_child::running() const { return static_cast<bool>(m_process->child.process); }

int service_child::end(ending how) {
    HANDLE process = m_process->child.process.get();
    if (!process) return -1;
    // Ctrl+Break reaches only a process that shares a console with this one; headless Wine
    // gives neither a console, and then the only way is to terminate it.
    const bool asked = how == ending::clean && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, m_process->child.id);
    int status = -1;
    if (asked && WaitForSingleObject(process, stop_limit_ms) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        status = static_cast<int>(code);
    } else {
        TerminateProcess(process, 137);
        WaitForSingleObject(process, stop_limit_ms);
    }
    m_process->child.process.reset();
    return status;
}

}  // namespace test_support
