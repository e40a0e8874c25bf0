/*
 * Puts the runtime's allocations and the CoTaskMem functions on one malloc heap, behind one fault
 * point.
 */
#include "core/allocation.h"

#include <cstdlib>

#include "test_hooks.h"
#include "windows.h"

namespace runtime {

void* allocate(std::size_t bytes) noexcept {
    if (FAILED(platform::test_hooks::fault_at(PlatformFault_Allocation))) return nullptr;
    // malloc(0) may return null, which callers would take for out of memory.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void deallocate(void* memory) noexcept { std::free(memory); }

}  // namespace runtime

extern "C" {

void* WINAPI CoTaskMemAlloc(SIZE_T size) { return runtime::allocate(size); }

void WINAPI CoTaskMemFree(void* memory) { runtime::deallocate(memory); }
}
