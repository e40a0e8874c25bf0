#include "service_install.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "service_options.h"
#include "win32/error_text.h"
#include "win32/quoted_argument.h"
#include "win32/text.h"

namespace sysprops {
namespace {

struct close_service_handle {
    void operator()(SC_HANDLE handle) const noexcept { ::CloseServiceHandle(handle); }
};
using service_handle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, close_service_handle>;

constexpr const char* usage =
    "Usage: sysprops-service install [--name NAME] [--start auto|demand] --profile FILE [OPTION]...\n"
    "       sysprops-service uninstall [--name NAME]\n"
    "install registers the service with the service control manager, to run as LocalSystem\n"
    "with the options given (FILE paths absolute), restarted after a failure; uninstall stops\n"
    "and removes it. NAME defaults to SystemPropertiesService; --start to auto (at boot).\n";

int bad_usage(const std::string& message) {
    std::fprintf(stderr, "sysprops-service: %s\n%s", message.c_str(), usage);
    return 2;
}

int refused(const std::string& step) {
    std::fprintf(stderr, "sysprops-service: %s: %s\n", step.c_str(), win32::last_error_text().c_str());
    return 1;
}

bool is_absolute(std::string_view path) {
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    return drive || path.starts_with("\\\\");
}

// A service name as the control manager keeps it: at most 256 characters, no slashes.
bool is_service_name(std::string_view name) {
    return !name.empty() && name.size() <= 256 && name.find_first_of("/\\") == std::string_view::npos;
}

struct install_request {
    std::string name = default_service_name;
    DWORD start = SERVICE_AUTO_START;
    std::vector<std::string> service_arguments;  // what --service runs with
};

// Takes --name and --start (as the first arguments or anywhere, "--opt value" or "--opt=value");
// the rest is the service's command line.
std::variant<install_request, int> parse_install(int argc, char** argv, bool service_options_too) {
    install_request request;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if ((argument == "--name" || argument == "--start") && i + 1 == argc) {
            return bad_usage(std::string(argument) + " needs a value");
        }
        auto value_of = [&](std::string_view option) -> std::optional<std::string> {
            if (argument == option) return std::string(argv[++i]);
            if (argument.starts_with(std::string(option) + "=")) return std::string(argument.substr(option.size() + 1));
            return std::nullopt;
        };
        if (const auto name = value_of("--name")) {
            if (!is_service_name(*name)) return bad_usage("--name: not a service name: " + *name);
            request.name = *name;
        } else if (const auto start = value_of("--start")) {
            if (*start != "auto" && *start != "demand") return bad_usage("--start: auto or demand, not " + *start);
            request.start = *start == "auto" ? SERVICE_AUTO_START : SERVICE_DEMAND_START;
        } else if (!service_options_too) {
            return bad_usage("unexpected argument: " + std::string(argument));
        } else if (argument == "--service") {
            return bad_usage("--service is what install adds itself");
        } else {
            request.service_arguments.emplace_back(argument);
        }
    }
    return request;
}

std::wstring this_program() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// After a failure (a crash, or a stop with an exit code other than 0): restarted after 5 s, 5 s,
// then 60 s; the count starts again after a day without one. Said, not fatal, where the system
// keeps only part of it (Wine 8 knows no SERVICE_CONFIG_FAILURE_ACTIONS_FLAG).
void set_restarts(SC_HANDLE service) {
    SC_ACTION actions[] = {{SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 60000}};
    SERVICE_FAILURE_ACTIONSW failure{};
    failure.dwResetPeriod = 24 * 3600;
    failure.cActions = static_cast<DWORD>(std::size(actions));
    failure.lpsaActions = actions;
    if (!::ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure)) {
        std::fprintf(stderr, "sysprops-service: warning: no restart after a failure was set: %s\n",
                     win32::last_error_text().c_str());
        return;
    }
    SERVICE_FAILURE_ACTIONS_FLAG on_exit_code{TRUE};
    if (!::ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &on_exit_code)) {
        std::fprintf(stderr,
                     "sysprops-service: warning: restarted after a crash, but not after a stop with an "
                     "exit code: %s\n",
                     win32::last_error_text().c_str());
    }
}

// Waits, within a bound, until the service reports `state`.
bool wait_for_state(SC_HANDLE service, DWORD state, DWORD limit_ms) {
    const ULONGLONG until = ::GetTickCount64() + limit_ms;
    for (;;) {
        SERVICE_STATUS status{};
        if (!::QueryServiceStatus(service, &status)) return false;
        if (status.dwCurrentState == state) return true;
        if (::GetTickCount64() >= until) return false;
        ::Sleep(100);
    }
}

}  // namespace

int install_service(int argc, char** argv) {
    auto parsed = parse_install(argc, argv, true);
    if (const int* exit_code = std::get_if<int>(&parsed)) return *exit_code;
    install_request& request = std::get<install_request>(parsed);
    // The service's command line, checked now rather than at its first start.
    std::vector<std::string> check{"sysprops-service"};
    check.insert(check.end(), request.service_arguments.begin(), request.service_arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : check) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const parsed_command_line options = parse_command_line(static_cast<int>(check.size()), pointers.data());
    if (const int* exit_code = std::get_if<int>(&options)) return *exit_code;  // refused, or --version printed
    const service_options& service = std::get<service_options>(options);
    // A service starts in the system's folder: a relative path would name a file there.
    for (const std::string* path : {&service.profile, &service.journal}) {
        if (!path->empty() && !is_absolute(*path)) {
            return bad_usage("install: " + *path +
                             " is relative; the service starts in another folder, so give it in full");
        }
    }

    // The program's path quoted always, so that no part of a path with a space names another.
    std::wstring command = L"\"" + this_program() + L"\" --service";
    for (const std::string& argument : request.service_arguments)
        command += L" " + win32::quoted_argument(win32::wide(argument));
    const service_handle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) return refused("cannot open the service control manager (an elevated prompt may)");
    const std::wstring name = win32::wide(request.name);
    // Display names are unique too: another service's carries its name.
    std::wstring display = L"System Properties Service (simulated)";
    if (request.name != default_service_name) display += L": " + name;
    const service_handle created(::CreateServiceW(
        manager.get(), name.c_str(), display.c_str(), SERVICE_CHANGE_CONFIG, SERVICE_WIN32_OWN_PROCESS, request.start,
        SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr, nullptr /* LocalSystem */, nullptr));
    if (!created) return refused("cannot create the service " + request.name);
    std::wstring text =
        L"Answers the applications' SystemPropertiesService commands from a device profile, "
        L"over the named pipe of its endpoint.";
    SERVICE_DESCRIPTIONW description{text.data()};
    if (!::ChangeServiceConfig2W(created.get(), SERVICE_CONFIG_DESCRIPTION, &description)) {
        std::fprintf(stderr, "sysprops-service: warning: the description was not set: %s\n",
                     win32::last_error_text().c_str());
    }
    set_restarts(created.get());
    std::printf("installed service %s: %s\n", request.name.c_str(), win32::narrow(command).c_str());
    return 0;
}

int uninstall_service(int argc, char** argv) {
    auto parsed = parse_install(argc, argv, false);
    if (const int* exit_code = std::get_if<int>(&parsed)) return *exit_code;
    const install_request& request = std::get<install_request>(parsed);
    const service_handle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return refused("cannot open the service control manager (an elevated prompt may)");
    const service_handle service(
        ::OpenServiceW(manager.get(), win32::wide(request.name).c_str(), DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS));
    if (!service) return refused("cannot open the service " + request.name);
    // Stopped first, so that it is gone when this returns and nothing of it keeps running.
    SERVICE_STATUS status{};
    if (::ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        if (!wait_for_state(service.get(), SERVICE_STOPPED, 30000)) {
            std::fprintf(stderr, "sysprops-service: warning: %s did not report STOPPED within 30 s\n",
                         request.name.c_str());
        }
    } else if (::GetLastError() != ERROR_SERVICE_NOT_ACTIVE) {
        std::fprintf(stderr, "sysprops-service: warning: %s was not stopped: %s\n", request.name.c_str(),
                     win32::last_error_text().c_str());
    }
    if (!::DeleteService(service.get())) return refused("cannot remove the service " + request.name);
    std::printf("uninstalled service %s\n", request.name.c_str());
    return 0;
}

}  // namespace sysprops
