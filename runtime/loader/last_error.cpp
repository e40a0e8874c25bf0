// The calling thread's Win32 error code.
#include "windows.h"

namespace {
thread_local DWORD t_last_error = ERROR_SUCCESS;
}

extern "C" {

DWORD WINAPI GetLastError() { return t_last_error; }

void WINAPI SetLastError(DWORD error) { t_last_error = error; }
}
