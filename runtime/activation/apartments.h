// Whether the calling thread may use activation: it initialised the runtime, or the process has
// a multithreaded apartment that it implicitly belongs to.
#pragma once

namespace runtime {

bool thread_may_activate() noexcept;

// Forgets every thread's apartment and all MTA usage (PlatformTest_ResetApartments).
void reset_apartments() noexcept;

}  // namespace runtime
