// What a failing call left in the calling thread's error information, as a caller reads it.
#pragma once

#include <string>

#include "windows.h"

namespace test_support {

struct thread_error {
    bool present = false;   // the thread held error information
    bool answered = false;  // and GetErrorDetails answered; code and message are only set then
    HRESULT code = S_OK;
    std::u16string message;  // the restricted description
};

// Takes the calling thread's error information, which clears it. The description is not copied:
// no caller needs it, and its copy would be one more counted allocation in fault-injection runs.
thread_error take_thread_error();

// Whether the platform keeps a failing call's error information for its caller, decided by what
// it answers: a GetRestrictedErrorInfo that answers E_NOTIMPL (Wine's) keeps none.
bool platform_records_errors();

}  // namespace test_support
