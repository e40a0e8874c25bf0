// How a member of this library fails: with an HRESULT, and a short message that stays in the
// calling thread's error information for its caller.
#pragma once

#include "platform_testing.h"
#include "windows.h"

namespace platform::json {

// Leaves `message` in the calling thread's error information under `code`; returns the code, for
// the checks that a member makes before its body runs. `message` is a NUL-terminated literal.
HRESULT originate(HRESULT code, const char16_t* message) noexcept;

// The answer of a member whose caller passed a null result pointer.
inline HRESULT null_result_pointer() noexcept { return originate(E_POINTER, u"a result pointer is null"); }

// Ends the running body: the boundary conversion returns `code`, and the caller finds `message`.
[[noreturn]] void fail(HRESULT code, const char16_t* message);

// A test may have armed a failure at the member's fault point; that call then fails with it.
void honour_fault_point(PlatformFaultPoint point);

}  // namespace platform::json
