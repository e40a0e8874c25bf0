// What a benchmark counts beside its time: heap allocations of the calling thread (every
// malloc, so operator new and the runtime's own allocations alike), and the process's calls of
// RoGetActivationFactory. The bench binary defines both functions, so that the libraries it
// loads call these.
#pragma once

#include <cstdint>

namespace bench {

std::uint64_t allocations_on_this_thread() noexcept;
std::uint64_t activation_calls() noexcept;

}  // namespace bench
