// Fault points and live counts, built into the runtime only with the tests. Everything is a
// lock-free atomic: PlatformTest_OnCall runs inside operator new of test binaries and must neither
// allocate nor lock.
#include "platform_testing.h"

#include <atomic>

#include "activation/apartments.h"
#include "activation/class_registry.h"
#include "comkit/implements.h"
#include "test_hooks.h"
#include "threads/process_barrier.h"

namespace {

// The call count only grows between clears, and an armed fault is kept as an absolute number on
// that count instead of a countdown, so PlatformTest_OnCall has a single counter to advance and
// one value to compare.
struct fault_point {
    std::atomic<std::uint32_t> calls{0};
    std::atomic<std::uint32_t> fail_at{0};  // the call number that fails; 0 when disarmed
    std::atomic<HRESULT> failure{S_OK};
};

fault_point g_points[PlatformFault_Count];
std::atomic<std::int64_t> g_live_strings{0};
std::atomic<std::int64_t> g_foreign_objects{0};  // what the JSON library reports

// PlatformFault_Count and anything above it give null, which the callers treat as a point that is
// never called and never fails.
fault_point* point_of(PlatformFaultPoint point) noexcept {
    return point < PlatformFault_Count ? &g_points[point] : nullptr;
}

}  // namespace

namespace platform::test_hooks {

void string_created() noexcept { g_live_strings.fetch_add(1, std::memory_order_relaxed); }
// The release pairs with the acquire load in PlatformTest_LiveStrings: a test that reads the
// lowered count also sees what the destroying thread did before it.
void string_destroyed() noexcept { g_live_strings.fetch_sub(1, std::memory_order_release); }

}  // namespace platform::test_hooks

extern "C" {

void WINAPI PlatformTest_FailNthCall(PlatformFaultPoint point, UINT32 nth, HRESULT failure) {
    fault_point* target = point_of(point);
    if (!target) return;
    // Stored before the release of fail_at, so that a call which acquires the new number also
    // reads this failure code.
    target->failure.store(failure, std::memory_order_relaxed);
    // With 5 calls already counted, nth 1 arms call 6 and nth 3 arms call 8; nth 0 disarms.
    target->fail_at.store(nth == 0 ? 0 : target->calls.load(std::memory_order_relaxed) + nth,
                          std::memory_order_release);
}

void WINAPI PlatformTest_ClearFaults() {
    for (fault_point& point : g_points) {
        point.fail_at.store(0, std::memory_order_relaxed);
        point.calls.store(0, std::memory_order_relaxed);
    }
}

UINT32 WINAPI PlatformTest_CallCount(PlatformFaultPoint point) {
    const fault_point* target = point_of(point);
    return target ? target->calls.load(std::memory_order_relaxed) : 0;
}

HRESULT WINAPI PlatformTest_OnCall(PlatformFaultPoint point) {
    fault_point* target = point_of(point);
    if (!target) return S_OK;
    // fetch_add returns the old count, so adding 1 gives this call its own number, starting at 1;
    // racing calls get different numbers.
    const std::uint32_t call = target->calls.fetch_add(1, std::memory_order_relaxed) + 1;
    std::uint32_t armed = target->fail_at.load(std::memory_order_acquire);
    if (armed == 0 || armed != call) return S_OK;
    // Fires once: a racing re-arm wins over this call.
    if (!target->fail_at.compare_exchange_strong(armed, 0, std::memory_order_acq_rel)) return S_OK;
    return target->failure.load(std::memory_order_relaxed);
}

INT64 WINAPI PlatformTest_LiveStrings() { return g_live_strings.load(std::memory_order_acquire); }

INT64 WINAPI PlatformTest_LiveObjects() {
    // The two counters are read one after the other, so the sum is exact only while no object is
    // being created or destroyed.
    return comkit::module_object_count.load() + g_foreign_objects.load(std::memory_order_acquire);
}

void WINAPI PlatformTest_ObjectCreated() { g_foreign_objects.fetch_add(1, std::memory_order_relaxed); }

void WINAPI PlatformTest_ObjectDestroyed() { g_foreign_objects.fetch_sub(1, std::memory_order_release); }

void WINAPI PlatformTest_ResetApartments() { runtime::reset_apartments(); }

void WINAPI PlatformTest_ReloadClassRegistry() { runtime::forget_class_registry(); }

BOOL WINAPI PlatformTest_UseProcessBarrier(UINT32 method) {
    // The range is checked before the cast; a method within it can still be refused by
    // use_barrier_method, which then keeps the previous choice.
    if (method > static_cast<UINT32>(runtime::barrier_method::page_shootdown)) return FALSE;
    return runtime::use_barrier_method(static_cast<runtime::barrier_method>(method)) ? TRUE : FALSE;
}
}
