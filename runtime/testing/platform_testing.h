// Test support of the runtime stand-in: live counts and fault injection. Components never use
// it; tests and the platform's own libraries (to count their objects and honour faults) do.
#pragma once

#include "fault_points.h"
#include "windows.h"

extern "C" {
// Makes the nth call (1 = the next) of a point, counted from now, fail with `failure`. One fault
// per point; arming again replaces it. Faults are process-wide.
PLATFORM_API void WINAPI PlatformTest_FailNthCall(PlatformFaultPoint point, UINT32 nth, HRESULT failure);
// Disarms every fault and sets every call count to 0.
PLATFORM_API void WINAPI PlatformTest_ClearFaults();
// Calls of a point since the last PlatformTest_ClearFaults.
PLATFORM_API UINT32 WINAPI PlatformTest_CallCount(PlatformFaultPoint point);
// Counts one call of a point; returns the armed failure when this is the call to fail, else S_OK.
// Called by the platform's own functions at the start of each fault point.
PLATFORM_API HRESULT WINAPI PlatformTest_OnCall(PlatformFaultPoint point);

// Live string handles (heap strings, not fast-pass references) and BSTRs.
PLATFORM_API INT64 WINAPI PlatformTest_LiveStrings();
// Live objects that the runtime and the JSON library created.
PLATFORM_API INT64 WINAPI PlatformTest_LiveObjects();
// The JSON library reports its objects here.
PLATFORM_API void WINAPI PlatformTest_ObjectCreated();
PLATFORM_API void WINAPI PlatformTest_ObjectDestroyed();

// Forgets every thread's apartment and all MTA usage, as in a process that never initialised
// the runtime. Only for tests that need that state.
PLATFORM_API void WINAPI PlatformTest_ResetApartments();
// Reads the class registry again (after a test changed WINRT_CLASS_REGISTRY).
PLATFORM_API void WINAPI PlatformTest_ReloadClassRegistry();
// Makes FlushProcessWriteBuffers use one way of its own from now on: 0 the best this system
// offers, 1 membarrier's private expedited command, 2 its global command, 3 a page protection
// change. FALSE, and nothing changes, when the system does not offer it.
PLATFORM_API BOOL WINAPI PlatformTest_UseProcessBarrier(UINT32 method);
}
