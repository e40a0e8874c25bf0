// The watchdog of a Windows test binary: a test that runs past its bound, or a process that
// comes near the bound its runner sets, is shown before it is ended, never merely killed.
#pragma once

namespace test_support {

// Starts watching the tests that RUN_ALL_TESTS() will run; call it after InitGoogleTest. Past the
// bound (SYSPROPS_TEST_WATCHDOG_SECONDS for one test, default 60; WINE_RUN_TIMEOUT less 30 for
// the whole process, default 270) it prints which test runs, every thread's progress mark
// (progress_marks.h) and, where Wine's debugger can attach, every thread's stack, and then ends
// the process with exit code 1. The stacks give frames of our binaries as offsets from the
// module's image base (`x86_64-w64-mingw32-objdump -p`; 0x140000000 for a test binary), which
// `x86_64-w64-mingw32-nm -C --numeric-sort` turns into function names.
void start_test_watchdog();

}  // namespace test_support
