#include "test_process_end.h"

#include <windows.h>

#include <cstdio>

namespace test_support {

void end_test_process(int result) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    ExitProcess(static_cast<UINT>(result));  // only if the system refused the first
}

}  // namespace test_support
