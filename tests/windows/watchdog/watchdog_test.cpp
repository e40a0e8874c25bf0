// The watchdog seen from outside: this binary runs itself on a test that never ends, with a bound
// of two seconds, and reads what the stuck process printed before it was ended.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "child_process.h"
#include "progress_marks.h"
#include "win32/unique_handle.h"

namespace {

// Run only by the test below, in a child process: a helper thread and the test's own thread
// wait, each with its mark, for an event that nothing sets.
TEST(DISABLED_Stuck, WaitsForEver) {
    const win32::unique_handle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread helper([&] {
        test_support::progress_mark mark("parked helper", 7);
        mark.at("waits for the event that never comes", 3, "(on purpose)");
        WaitForSingleObject(never.get(), INFINITE);
    });
    test_support::progress_mark mark("test body");
    mark.at("joins the parked helper");
    helper.join();
}

std::wstring this_program() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

TEST(Watchdog, ShowsEveryThreadOfAStuckTestAndEndsItsProcessWithAFailure) {
    SetEnvironmentVariableW(L"SYSPROPS_TEST_WATCHDOG_SECONDS", L"2");
    test_support::child_process child = test_support::start_child(
        this_program(), {"--gtest_filter=DISABLED_Stuck.*", "--gtest_also_run_disabled_tests"}, 0, true);
    SetEnvironmentVariableW(L"SYSPROPS_TEST_WATCHDOG_SECONDS", nullptr);

    std::string out;
    std::string err;
    const ULONGLONG deadline = GetTickCount64() + 120'000;
    bool out_open = true;
    bool err_open = true;
    while ((out_open || err_open) && GetTickCount64() < deadline) {
        if (out_open) out_open = test_support::read_available(child.out.get(), out);
        if (err_open) err_open = test_support::read_available(child.err.get(), err);
        Sleep(50);
    }
    ASSERT_EQ(WaitForSingleObject(child.process.get(), 10'000), WAIT_OBJECT_0) << out << err;
    DWORD code = 0;
    GetExitCodeProcess(child.process.get(), &code);
    EXPECT_EQ(code, 1u) << out;
    EXPECT_NE(out.find("[ WATCHDOG ] a test ran past its bound: DISABLED_Stuck.WaitsForEver has run for "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" parked helper 7: waits for the event that never comes (on purpose) (at 3)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" test body: joins the parked helper\n"), std::string::npos) << out;
    // Wine's debugger shows both threads waiting, each under its heading.
    const std::size_t helper_stack = out.find(" parked helper 7");
    ASSERT_NE(helper_stack, std::string::npos);
    const std::size_t id = out.rfind("thread 0x", helper_stack) + 7;
    const std::string helper_thread = out.substr(id, helper_stack - id);
    const std::size_t heading = out.find("[ WATCHDOG ] the stack of thread " + helper_thread + ":\nBacktrace:\n");
    ASSERT_NE(heading, std::string::npos) << helper_thread << "\n" << out;
    EXPECT_NE(out.find("WaitForSingleObject", heading), std::string::npos) << out;
    EXPECT_NE(out.find("[ WATCHDOG ] ending the process\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("[  PASSED  ]"), std::string::npos) << out;
}

}  // namespace
