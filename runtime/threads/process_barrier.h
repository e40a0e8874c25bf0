// The ways FlushProcessWriteBuffers can make every running thread of the process pass a barrier.
#pragma once

#include <cstdint>

namespace runtime {

enum class barrier_method : std::uint32_t {
    best = 0,               // the first of the others that the system offers
    private_expedited = 1,  // membarrier: an interrupt to each processor that runs the process
    global = 2,             // membarrier: every processor of the system passes a quiescent state
    page_shootdown = 3,     // a written page's protection changed: the kernel's flush interrupts them
};

// Makes FlushProcessWriteBuffers use `method` from now on; false (nothing changes) when this
// system does not offer it. For the tests of each method.
bool use_barrier_method(barrier_method method) noexcept;

}  // namespace runtime
