// sysprops-service.exe as the service control manager runs it: installed, started, called through
// sysprops.exe, stopped and removed, every wait bounded. Everything is driven from this one
// process tree: Wine's services.exe stops a service once the last process of the tree that
// started it has ended. The service runs as LocalSystem (under Wine as the one user there), so
// the client is told the owner its pipe gets.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "command_line_run.h"
#include "leak_check.h"
#include "service_host.h"
#include "win32/error_text.h"
#include "win32/text.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

struct close_service_handle {
    void operator()(SC_HANDLE handle) const noexcept { CloseServiceHandle(handle); }
};
using service_handle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, close_service_handle>;

constexpr auto state_limit = 20s;

std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// sysprops-service.exe with `arguments`, to its end within 30 s: its exit status (-1 when it had
// to be ended) and what it printed.
tool_run run_service_program(const std::vector<std::string>& arguments) {
    tool_run run;
    test_support::child_process child =
        test_support::start_child(win32::wide(binary_folder()) + L"\\sysprops-service.exe", arguments, 0, true);
    const auto until = std::chrono::steady_clock::now() + 30s;
    bool out_open = true, err_open = true;
    while ((out_open || err_open) && std::chrono::steady_clock::now() < until) {
        if (out_open) out_open = test_support::read_available(child.out.get(), run.out);
        if (err_open) err_open = test_support::read_available(child.err.get(), run.err);
        std::this_thread::sleep_for(5ms);
    }
    DWORD code = 0;
    if (WaitForSingleObject(child.process.get(), 5000) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(child.process.get(), &code)) {
        run.status = static_cast<int>(code);
    } else {
        TerminateProcess(child.process.get(), 137);
    }
    return run;
}

// The service's status once it reports `state`, within the bound; nullopt when it does not.
std::optional<SERVICE_STATUS_PROCESS> wait_for_state(SC_HANDLE service, DWORD state) {
    const auto until = std::chrono::steady_clock::now() + state_limit;
    for (;;) {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                  &needed)) {
            return std::nullopt;
        }
        if (status.dwCurrentState == state) return status;
        if (std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(50ms);
    }
}

// StartServiceW fails with ERROR_INTERNAL_ERROR when the service manager's CreateProcessW does,
// as a test's own child starts can.
bool start_service_process(SC_HANDLE service) {
    return test_support::start_despite_loader([&] { return StartServiceW(service, 0, nullptr) != FALSE; },
                                              "the service's process");
}

class ServiceControl : public test_support::LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        m_endpoint.emplace();
        m_root = std::filesystem::path(win32::wide(m_endpoint->root()));
        // Wine reuses process ids from run to run: the time keeps two runs' names apart.
        m_name = "zv-sysprops-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++s_services) +
                 "-" + std::to_string(GetTickCount64());
        std::filesystem::copy_file(
            std::filesystem::path(win32::wide(binary_folder())) / L"profiles" / L"sample-device.json",
            m_root / L"device.json");
        m_manager.reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        ASSERT_TRUE(m_manager) << "OpenSCManagerW: " << win32::last_error_text();
    }

    void TearDown() override {
        // Whatever a failed step left: the service stopped and removed, its process ended.
        if (const service_handle left = open_service(SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE)) {
            SERVICE_STATUS status{};
            ControlService(left.get(), SERVICE_CONTROL_STOP, &status);
            wait_for_state(left.get(), SERVICE_STOPPED);
            DeleteService(left.get());
        }
        if (m_process) {
            if (WaitForSingleObject(m_process.get(), 10000) != WAIT_OBJECT_0) {
                ADD_FAILURE() << "the service's process outlived its stop";
                TerminateProcess(m_process.get(), 137);
            }
        }
        m_manager.reset();
        m_endpoint.reset();
        LeakCheckedTest::TearDown();
    }

    service_handle open_service(DWORD access) const {
        return service_handle(OpenServiceW(m_manager.get(), win32::wide(m_name).c_str(), access));
    }

    std::string path_of(const wchar_t* name) const { return win32::narrow((m_root / name).wstring()); }

    // Installs the service on this test's endpoint with `profile`, on demand.
    void install(const std::string& profile) {
        std::vector<std::string> arguments{"install", "--name",    m_name,
                                           "--start", "demand",    "--profile",
                                           profile,   "--journal", path_of(L"journal.txt")};
        arguments.insert(arguments.end(), m_endpoint->service_options().begin(), m_endpoint->service_options().end());
        const tool_run installed = run_service_program(arguments);
        ASSERT_EQ(installed.status, 0) << describe(installed);
        EXPECT_NE(installed.out.find("installed service " + m_name + ": "), std::string::npos) << installed.out;
    }

    // Starts it and waits until it runs; its process is kept to see that it ends.
    void start(SC_HANDLE service) {
        ASSERT_TRUE(start_service_process(service)) << win32::last_error_text();
        const auto running = wait_for_state(service, SERVICE_RUNNING);
        ASSERT_TRUE(running) << "not RUNNING within 20 s";
        m_process = win32::unique_handle(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, running->dwProcessId));
        ASSERT_TRUE(m_process) << "OpenProcess: " << win32::last_error_text();
    }

    std::optional<private_endpoint> m_endpoint;
    std::filesystem::path m_root;
    std::string m_name;
    service_handle m_manager;
    win32::unique_handle m_process;
    static inline int s_services = 0;
};

TEST_F(ServiceControl, InstalledStartedCalledStoppedAndRemoved) {
    ASSERT_NO_FATAL_FAILURE(install(path_of(L"device.json")));
    service_handle service = open_service(SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);
    ASSERT_TRUE(service) << win32::last_error_text();

    // Registered as Windows tools register a service: LocalSystem, its own process, --service.
    std::vector<std::uint64_t> buffer(8192 / sizeof(std::uint64_t));
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    DWORD needed = 0;
    ASSERT_TRUE(QueryServiceConfigW(service.get(), config, 8192, &needed)) << win32::last_error_text();
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_EQ(win32::narrow(config->lpDisplayName), "System Properties Service (simulated): " + m_name)
        << "display names are unique too";
    EXPECT_EQ(win32::narrow(config->lpServiceStartName ? config->lpServiceStartName : L""), "LocalSystem");
    const std::wstring command = config->lpBinaryPathName;
    EXPECT_NE(command.find(L"sysprops-service.exe\" --service --profile "), std::wstring::npos)
        << win32::narrow(command);

    ASSERT_NO_FATAL_FAILURE(start(service.get()));

    // An application's calls, answered from the profile; a change acknowledged.
    const tool_run status = run_tool({"status"});
    EXPECT_EQ(status.status, 0) << describe(status);
    EXPECT_NE(status.out.find("Service version        10.0.22631.2861"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("Launched               false"), std::string::npos) << status.out;
    const tool_run changed = run_tool({"set-launched", "true"});
    EXPECT_EQ(changed.status, 0) << describe(changed);
    EXPECT_NE(changed.out.find("launched flag changed to true"), std::string::npos) << changed.out;

    SERVICE_STATUS stopping{};
    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &stopping)) << win32::last_error_text();
    const auto stopped = wait_for_state(service.get(), SERVICE_STOPPED);
    ASSERT_TRUE(stopped) << "not STOPPED within 20 s";
    EXPECT_EQ(stopped->dwWin32ExitCode, static_cast<DWORD>(NO_ERROR)) << "a stop on request is no failure";
    EXPECT_EQ(WaitForSingleObject(m_process.get(), 10000), WAIT_OBJECT_0) << "its process still runs";
    m_process.reset();

    // What it acknowledged was saved; its log says, in the console's line format, what it did.
    EXPECT_NE(file_text(m_root / L"device.json").find("\"launched\": true"), std::string::npos);
    EXPECT_NE(file_text(m_root / L"journal.txt").find("13 {\"launched\":true}\n"), std::string::npos)
        << file_text(m_root / L"journal.txt");
    const std::string log = file_text(m_root / L"sysprops-service.log");
    for (const std::string& line :
         {"info: starting as service " + m_name, std::string("info: listening on \\\\.\\pipe\\"),
          std::string("info: stopping on SERVICE_CONTROL_STOP\n"), std::string("info: stopped\n")}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << " not in:\n" << log;
    }
    EXPECT_EQ(log.find('\r'), std::string::npos) << "lines end in LF alone";
    EXPECT_EQ(log.substr(0, 2), "20") << "each line starts with its time:\n" << log;

    service.reset();  // a service is deleted once no handle to it is open
    const tool_run removed = run_service_program({"uninstall", "--name", m_name});
    EXPECT_EQ(removed.status, 0) << describe(removed);
    EXPECT_FALSE(open_service(SERVICE_QUERY_STATUS)) << "the service is still registered";
}

// A service that cannot start says why: STOPPED with a service-specific exit code, and its log
// holds the reason.
TEST_F(ServiceControl, AServiceThatCannotStartStopsWithItsReason) {
    ASSERT_NO_FATAL_FAILURE(install(path_of(L"missing.json")));
    const service_handle service = open_service(SERVICE_START | SERVICE_QUERY_STATUS);
    ASSERT_TRUE(service) << win32::last_error_text();
    ASSERT_TRUE(start_service_process(service.get())) << win32::last_error_text();
    const auto stopped = wait_for_state(service.get(), SERVICE_STOPPED);
    ASSERT_TRUE(stopped) << "not STOPPED within 20 s";
    EXPECT_EQ(stopped->dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
    EXPECT_EQ(stopped->dwServiceSpecificExitCode, 1u) << "1: it could not start";
    const std::string log = file_text(m_root / L"sysprops-service.log");
    EXPECT_NE(log.find("error: "), std::string::npos) << log;
    EXPECT_NE(log.find("missing.json"), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
