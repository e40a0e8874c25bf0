// Where the platform's own code reports to test support: fault points and live counts. In a
// build without tests (SYSPROPS_TEST_HOOKS 0) every hook is an inline no-op, so the call paths
// keep no counter and no fault point, and nothing needs the runtime's test functions.
#pragma once

#include <cstdint>

#include "fault_points.h"

#ifndef SYSPROPS_TEST_HOOKS
#error "SYSPROPS_TEST_HOOKS must be 0 or 1 (the platform_test_hooks target sets it)"
#endif

#if SYSPROPS_TEST_HOOKS
#include "platform_testing.h"
#endif

namespace platform::test_hooks {

// The failure a test armed for this call of the point, or 0 (S_OK).
inline std::int32_t fault_at(PlatformFaultPoint point) noexcept {
#if SYSPROPS_TEST_HOOKS
    return PlatformTest_OnCall(point);
#else
    (void)point;
    return 0;
#endif
}

// One of the JSON library's objects begins or ends (counted in PlatformTest_LiveObjects).
inline void object_created() noexcept {
#if SYSPROPS_TEST_HOOKS
    PlatformTest_ObjectCreated();
#endif
}
inline void object_destroyed() noexcept {
#if SYSPROPS_TEST_HOOKS
    PlatformTest_ObjectDestroyed();
#endif
}

// The runtime's own tally of live strings (PlatformTest_LiveStrings); only the runtime calls these.
#if SYSPROPS_TEST_HOOKS
void string_created() noexcept;
void string_destroyed() noexcept;
#else
inline void string_created() noexcept {}
inline void string_destroyed() noexcept {}
#endif

}  // namespace platform::test_hooks
