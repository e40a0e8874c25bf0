// Counts one of this library's objects in the runtime's live objects for as long as it exists,
// so that a test can prove that nothing it made is left behind.
#pragma once

#include "test_hooks.h"

namespace platform::json {

class live_object {
public:
    live_object() noexcept { test_hooks::object_created(); }
    live_object(const live_object&) = delete;
    live_object& operator=(const live_object&) = delete;
    ~live_object() { test_hooks::object_destroyed(); }
};

}  // namespace platform::json
