// The command-line client as a child process on Windows: both outputs read through pipes, and
// ended when it outlasts its limit.
#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "child_process.h"
#include "command_line_run.h"
#include "win32/text.h"
#include "service_host.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
// Runs the command-line client once and collects its outputs and exit code. run_tool builds the
// child's environment block, starts the child and reads both streams in turn until they close or
// the limit passes. A start that throws is reported as text in run.err.
constexpr auto tool_limit = 10s;

// This process's environment with `settings` in front, as CreateProcessW takes it.
std::wstring environment_with(const std::vector<std::string>& settings) {
    std::wstring block;
    for (const std::string& setting : settings) block += win32::wide(setting) + L'\0';
    // The current block is a row of null-terminated strings ended by an empty one, so the walk
    // stops at a zero-length entry.
    wchar_t* const current = GetEnvironmentStringsW();
    for (const wchar_t* entry = current; entry && *entry; entry += wcslen(entry) + 1)
        block += entry + std::wstring(1, L'\0');
    if (current) FreeEnvironmentStringsW(current);
    block += L'\0';
    return block;
}

}  // namespace

tool_run run_tool(std::vector<std::string> arguments, std::vector<std::string> settings) {
    tool_run run;
    const std::wstring environment = environment_with(settings);
    test_support::child_process child;
    try {
        child = test_support::start_child(win32::wide(binary_folder()) + L"\\sysprops.exe", arguments, 0, true,
                                          &environment);
    } catch (const std::exception& e) {
        run.err = e.what();
        return run;
    }
    const auto until = std::chrono::steady_clock::now() + tool_limit;
    bool out_open = true, err_open = true, killed = false;
    while (out_open || err_open) {
        if (out_open) out_open = test_support::read_available(child.out.get(), run.out);
        if (err_open) err_open = test_support::read_available(child.err.get(), run.err);
        // Checked after both reads, so what the child wrote before the limit is kept even when it
        // is then ended.
        if (std::chrono::steady_clock::now() > until) {
            TerminateProcess(child.process.get(), 137);
            killed = true;
            break;
        }
        // The reads are polled; without this pause an idle child would keep a core busy.
        if (out_open || err_open) std::this_thread::sleep_for(1ms);
    }
    WaitForSingleObject(child.process.get(), 5000);
    DWORD code = 0;
    // The wait above may time out, and a process still running reports STILL_ACTIVE as its code,
    // which is not taken for an exit status.
    if (!killed && GetExitCodeProcess(child.process.get(), &code) && code != STILL_ACTIVE) {
        run.status = static_cast<int>(code);
    }
    return run;
}

}  // namespace e2e
