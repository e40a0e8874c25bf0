// How a Windows test binary ends once its tests have run.
#pragma once

namespace test_support {

// Ends this process with `result` once everything it printed is out, without the exit path's
// library detach: under Wine a test process now and then never finishes that path (its last
// thread waits inside a detaching library long after the tests passed, seen with libraries of
// ours and of Wine alike). Unloading each library is what the unload tests check, by FreeLibrary.
[[noreturn]] void end_test_process(int result);

}  // namespace test_support
