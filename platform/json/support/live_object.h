// Counts one of this library's objects in the runtime's live objects for as long as it exists,
// so that a test can prove that nothing it made is left behind.
#pragma once

#include "platform_testing.h"

namespace platform::json {

class live_object {
public:
    live_object() noexcept { PlatformTest_ObjectCreated(); }
    live_object(const live_object&) = delete;
    live_object& operator=(const live_object&) = delete;
    ~live_object() { PlatformTest_ObjectDestroyed(); }
};

}  // namespace platform::json
