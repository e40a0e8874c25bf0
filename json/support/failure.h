// How a member of this library fails: through the kit's throw_failure, with a short message
// that stays in the calling thread's error information for its caller.
#pragma once

#include "comkit/failure.h"
#include "test_hooks.h"
#include "windows.h"

namespace platform::json {

// The answer of a member whose caller passed a null result pointer, with a message, unlike the
// kit's plain refusal: every shell of this library names it (comkit::shell<null_result_pointer>).
inline HRESULT null_result_pointer() noexcept {
    return comkit::originate_failure(E_POINTER, u"a result pointer is null");
}

// A test may have armed a failure at the member's fault point; that call then fails with it.
void honour_fault_point(PlatformFaultPoint point);

}  // namespace platform::json
