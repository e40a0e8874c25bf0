#include "test_watchdog.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "progress_marks.h"
#include "win32/unique_handle.h"

namespace test_support {
namespace {

constexpr ULONGLONG default_test_bound_seconds = 60;
constexpr ULONGLONG default_runner_bound_seconds = 300;  // wine-run.sh's own
constexpr ULONGLONG runner_margin_seconds = 30;          // for the dump, before the runner kills
constexpr DWORD debugger_bound_ms = 60'000;

// Everything the watchdog prints goes straight to the standard output handle: a stuck thread
// may hold the C runtime's stream lock, or the heap's.
void say(const char* format, ...) {
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length <= 0) return;
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(length < static_cast<int>(sizeof line) ? length : sizeof line - 1);
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, size, &written, nullptr);
}

ULONGLONG seconds_from(const char* variable, ULONGLONG fallback) {
    const char* text = std::getenv(variable);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return (*end == '\0' && value > 0) ? value : fallback;
}

// Which test runs, and since when: what the watchdog thread reads while the tests run.
class test_clock final : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& test) override {
        m_started_ms.store(GetTickCount64(), std::memory_order_relaxed);
        m_running.store(&test, std::memory_order_release);
    }
    void OnTestEnd(const testing::TestInfo&) override { m_running.store(nullptr, std::memory_order_release); }

    const testing::TestInfo* running() const noexcept { return m_running.load(std::memory_order_acquire); }
    ULONGLONG started_ms() const noexcept { return m_started_ms.load(std::memory_order_relaxed); }

private:
    std::atomic<const testing::TestInfo*> m_running{nullptr};
    std::atomic<ULONGLONG> m_started_ms{0};
};

struct watch {
    test_clock* clock;  // owned by gtest's listener list, which lives until the process ends
    ULONGLONG process_started_ms;
    ULONGLONG test_bound_ms;
    ULONGLONG process_bound_ms;
};

void print_marks() {
    say("[ WATCHDOG ] the threads' own marks:\n");
    int shown = 0;
    for (const progress_entry& entry : progress_entries) {
        if (!entry.taken.load(std::memory_order_acquire)) continue;
        const char* who = entry.who.load(std::memory_order_acquire);
        const char* step = entry.step.load(std::memory_order_acquire);
        if (!who || !step) continue;
        const char* detail = entry.detail.load(std::memory_order_relaxed);
        const int index = entry.index.load(std::memory_order_relaxed);
        const long long count = entry.count.load(std::memory_order_relaxed);
        char name[96];
        if (index >= 0) {
            std::snprintf(name, sizeof name, "%s %d", who, index);
        } else {
            std::snprintf(name, sizeof name, "%s", who);
        }
        char at[48] = "";
        if (count >= 0) std::snprintf(at, sizeof at, " (at %lld)", count);
        say("[ WATCHDOG ]   thread 0x%04lx %s: %s%s%s%s\n", static_cast<unsigned long>(entry.thread.load()), name, step,
            detail ? " " : "", detail ? detail : "", at);
        ++shown;
    }
    if (shown == 0) say("[ WATCHDOG ]   (no thread set a mark)\n");
}

// Writes the commands that Wine's debugger reads from a file: for each thread of this process
// but the watchdog's own, a heading and its backtrace. False when there is nothing to ask.
bool write_debugger_commands(const wchar_t* path) {
    const win32::unique_handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return false;
    const win32::unique_handle file(
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (!file) return false;
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    int threads = 0;
    say("[ WATCHDOG ] the threads of process 0x%04lx:", GetCurrentProcessId());
    for (BOOL more = Thread32First(snapshot.get(), &thread); more; more = Thread32Next(snapshot.get(), &thread)) {
        if (thread.th32OwnerProcessID != GetCurrentProcessId() || thread.th32ThreadID == GetCurrentThreadId()) continue;
        char command[96];
        const int length =
            std::snprintf(command, sizeof command, "echo [ WATCHDOG ] the stack of thread 0x%04lx:\nbt 0x%lx\n",
                          thread.th32ThreadID, thread.th32ThreadID);
        DWORD written = 0;
        if (!WriteFile(file.get(), command, static_cast<DWORD>(length), &written, nullptr)) return false;
        say(" 0x%04lx", thread.th32ThreadID);
        ++threads;
    }
    say("\n");
    return threads > 0;
}

// Every other thread's stack through winedbg, which attaches to this process, prints each and
// detaches. Where there is no such debugger (Windows itself) nothing starts; where it cannot
// finish (it waits for a thread to start in this process, and another may hold the loader lock)
// its bound ends it.
void print_stacks() {
    wchar_t folder[MAX_PATH];
    wchar_t commands[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"wdg", 0, commands)) {
        say("[ WATCHDOG ] no stacks: no file for the debugger's commands\n");
        return;
    }
    if (!write_debugger_commands(commands)) {
        say("[ WATCHDOG ] no stacks: the threads could not be listed\n");
        DeleteFileW(commands);
        return;
    }
    wchar_t command_line[2 * MAX_PATH];
    std::swprintf(command_line, sizeof command_line / sizeof *command_line, L"winedbg.exe --file \"%ls\" %lu", commands,
                  GetCurrentProcessId());
    // The debugger writes where this process writes.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command_line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        say("[ WATCHDOG ] no stacks: winedbg.exe does not start (error %lu)\n", GetLastError());
        DeleteFileW(commands);
        return;
    }
    const win32::unique_handle debugger(started.hProcess);
    const win32::unique_handle debugger_thread(started.hThread);
    say("[ WATCHDOG ] every other thread's stack, from winedbg:\n");
    if (WaitForSingleObject(debugger.get(), debugger_bound_ms) != WAIT_OBJECT_0) {
        TerminateProcess(debugger.get(), 1);
        say("\n[ WATCHDOG ] winedbg did not finish within %lu s\n", debugger_bound_ms / 1000);
    }
    DeleteFileW(commands);
}

[[noreturn]] void show_and_end(const char* why, const testing::TestInfo* test, ULONGLONG seconds) {
    say("\n[ WATCHDOG ] %s", why);
    if (test) say(": %s.%s has run for %llu s", test->test_suite_name(), test->name(), seconds);
    say("; every thread's state follows, then the process ends with a failure\n");
    print_marks();
    print_stacks();
    say("[ WATCHDOG ] ending the process\n");
    TerminateProcess(GetCurrentProcess(), 1);
    ExitProcess(1);  // only if the system refused the first
}

DWORD WINAPI watch_tests(void* parameter) {
    const watch& w = *static_cast<const watch*>(parameter);
    for (;;) {
        Sleep(1000);
        const ULONGLONG now = GetTickCount64();
        const testing::TestInfo* test = w.clock->running();
        if (test && now - w.clock->started_ms() > w.test_bound_ms) {
            show_and_end("a test ran past its bound", test, (now - w.clock->started_ms()) / 1000);
        }
        if (now - w.process_started_ms > w.process_bound_ms) {
            show_and_end("the process ran near its runner's bound", test,
                         test ? (now - w.clock->started_ms()) / 1000 : 0);
        }
    }
}

}  // namespace

void start_test_watchdog() {
    auto* clock = new test_clock;
    testing::UnitTest::GetInstance()->listeners().Append(clock);
    const ULONGLONG runner_bound = seconds_from("WINE_RUN_TIMEOUT", default_runner_bound_seconds);
    static watch w{
        clock, GetTickCount64(), seconds_from("SYSPROPS_TEST_WATCHDOG_SECONDS", default_test_bound_seconds) * 1000,
        (runner_bound > 2 * runner_margin_seconds ? runner_bound - runner_margin_seconds : runner_bound / 2) * 1000};
    // Never joined: the watchdog lasts until the process ends.
    const win32::unique_handle thread(CreateThread(nullptr, 0, &watch_tests, &w, 0, nullptr));
    if (!thread) std::fprintf(stderr, "the test watchdog did not start (error %lu)\n", GetLastError());
}

}  // namespace test_support
