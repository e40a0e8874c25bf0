#include "support/failure.h"

#include <string>

#include "comkit/failure.h"
#include "roerrorapi.h"

namespace platform::json {

HRESULT originate(HRESULT code, const char16_t* message) noexcept {
    // A fast-pass reference: failing must not need memory of its own.
    HSTRING_HEADER header;
    HSTRING text = nullptr;
    const auto length = static_cast<UINT32>(std::char_traits<char16_t>::length(message));
    if (FAILED(WindowsCreateStringReference(comkit::as_wcstr(message), length, &header, &text))) text = nullptr;
    RoOriginateError(code, text);
    return code;
}

void fail(HRESULT code, const char16_t* message) {
    originate(code, message);
    comkit::throw_failure(code);
}

void honour_fault_point(PlatformFaultPoint point) {
    const HRESULT armed = PlatformTest_OnCall(point);
    if (FAILED(armed)) fail(armed, u"the call failed as a test arranged");
}

}  // namespace platform::json
