// The fixture's platform pieces on Windows: the service as a child process in a process group
// of its own, its "listening on" line read from its output, and a pipe-name prefix of each
// world's own.
#include <windows.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "child_process.h"
#include "object_owner.h"
#include "win32/account_sid.h"
#include "win32/error_text.h"
#include "win32/text.h"
#include "service_host.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr auto start_limit = 10s;
constexpr DWORD stop_limit_ms = 5000;
constexpr const char* default_call_timeout_ms = "5000";

class windows_service final : public running_service {
public:
    explicit windows_service(const std::vector<std::string>& arguments)
        : m_child(start_child(win32::wide(binary_folder()) + L"\\sysprops-service.exe", arguments,
                              CREATE_NEW_PROCESS_GROUP, false)) {
        wait_until_listening();
    }

    ~windows_service() override {
        if (m_child.process) end(ending::clean);
    }

    int end(ending how) override {
        HANDLE process = m_child.process.get();
        if (!process) return -1;
        // Ctrl+Break reaches only a process that shares a console with this one; headless Wine
        // gives neither a console, and then the only way is to terminate it.
        const bool asked = how == ending::clean && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, m_child.id);
        int status = -1;
        if (asked && WaitForSingleObject(process, stop_limit_ms) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process, &code);
            status = static_cast<int>(code);
        } else {
            TerminateProcess(process, 137);
            WaitForSingleObject(process, stop_limit_ms);
        }
        m_child.process.reset();
        return status;
    }

private:
    // Reads the service's output up to its first line, which must say where it listens.
    void wait_until_listening() {
        std::string seen;
        const auto until = clock_type::now() + start_limit;
        while (seen.find('\n') == std::string::npos) {
            if (!read_available(m_child.out.get(), seen)) {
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
        const std::string expected = "listening on \\\\.\\pipe\\";
        if (line.rfind(expected, 0) != 0) {
            end(ending::crash);
            throw std::runtime_error("unexpected first line from the service: " + line);
        }
    }

    child_process m_child;
};

}  // namespace

const char* name_of(ending how) {
    return how == ending::clean ? "clean stop (Ctrl+Break)" : "crash (TerminateProcess)";
}

std::unique_ptr<running_service> start_service_process(std::vector<std::string> arguments) {
    return std::make_unique<windows_service>(arguments);
}

private_endpoint::private_endpoint() {
    static std::atomic<unsigned> worlds{0};
    const std::string name =
        "zv-e2e-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(worlds.fetch_add(1)) + "-" +
        std::to_string(GetTickCount64() % 100000);
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) throw std::runtime_error("no temp folder");
    const std::wstring folder = std::wstring(temp, length) + win32::wide(name);
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        const std::string why = win32::last_error_text();
        throw std::runtime_error("cannot make " + win32::narrow(folder) + ": " + why);
    }
    m_root = win32::narrow(folder);
    // The pipe's name starts with it: no two worlds, in this or another test process, meet.
    const std::string pipe_prefix = name + ".";
    m_service_options = {"--pipe-prefix", pipe_prefix};
    set_setting("ZV_RPC_PIPE_PREFIX", pipe_prefix.c_str());
    set_setting("ZV_RPC_TIMEOUT_MS", default_call_timeout_ms);
    // The service runs as this user: its pipe's owner is the one every object made here gets.
    set_setting("ZV_RPC_SERVICE_SID", test_support::owner_of_new_objects().c_str());
}

private_endpoint::~private_endpoint() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(win32::wide(m_root)), ignored);
    set_setting("ZV_RPC_PIPE_PREFIX", nullptr);
    set_setting("ZV_RPC_TIMEOUT_MS", nullptr);
    set_setting("ZV_RPC_SERVICE_SID", nullptr);
}

// The C runtime's copy, which getenv reads, and the process's own, which children inherit: the
// runtime's _putenv sets both.
void set_setting(const char* name, const char* value) { _putenv_s(name, value ? value : ""); }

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

// The service always serves its own account, which is this test's: denied, so that the service
// serves no one here (every Wine process runs as one user).
std::vector<std::string> serving_another_user_only() {
    std::string why;
    const std::optional<win32::account_sid> self = win32::this_process_user(why);
    if (!self) throw std::runtime_error("cannot read this process's user: " + why);
    return {"--allow-sid", "S-1-5-21-1004336348-1177238915-682003330-4242", "--deny-sid", self->text()};
}

}  // namespace e2e
