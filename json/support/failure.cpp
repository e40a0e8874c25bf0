#include "support/failure.h"

namespace platform::json {

void honour_fault_point(PlatformFaultPoint point) {
    const HRESULT armed = test_hooks::fault_at(point);
    if (FAILED(armed)) comkit::throw_failure(armed, u"the call failed as a test arranged");
}

}  // namespace platform::json
