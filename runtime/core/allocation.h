// Heap memory of the runtime. Every allocation honours the PlatformFault_Allocation fault point,
// and uses malloc so that a test binary's replacement operator new does not count it twice.
#pragma once

#include <cstddef>
#include <new>

namespace runtime {

// Null when out of memory or when the allocation fault fires.
void* allocate(std::size_t bytes) noexcept;
void deallocate(void* memory) noexcept;

// A base for the runtime's COM objects: `make_self` then throws std::bad_alloc when the fault fires.
struct runtime_allocated {
    static void* operator new(std::size_t bytes) {
        if (void* memory = allocate(bytes)) return memory;
        throw std::bad_alloc();
    }
    static void operator delete(void* memory) noexcept { deallocate(memory); }
};

}  // namespace runtime
