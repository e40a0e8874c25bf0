// The global operator new and delete of every test binary: each allocation is a call of the
// allocation fault point, so a test can make the nth one fail. Unarmed, an allocation costs one
// counter increment on top of malloc.
#include <cstdlib>
#include <new>

#include "platform_testing.h"

// Exports the operators even when the build hides symbols by default, so that shared libraries the
// test binary loads can bind to them too.
#define REPLACEMENT __attribute__((visibility("default")))

namespace {

// Reports failure as null and leaves throwing to the caller. The fault point is asked before
// malloc, so an injected failure has no memory to give back. malloc(0) may return null, which
// would look like a failure, so an empty request takes one byte.
void* allocate(std::size_t size) noexcept {
    if (FAILED(PlatformTest_OnCall(PlatformFault_Allocation))) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* allocate(std::size_t size, std::align_val_t alignment) noexcept {
    if (FAILED(PlatformTest_OnCall(PlatformFault_Allocation))) return nullptr;
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded =
        size == 0 ? align : (size + align - 1) / align * align;  // aligned_alloc wants a multiple
    return std::aligned_alloc(align, rounded);
}

// Turns null, whether injected or from malloc, into the exception that plain new promises.
void* allocate_or_throw(std::size_t size) {
    if (void* memory = allocate(size)) return memory;
    throw std::bad_alloc();
}

void* allocate_or_throw(std::size_t size, std::align_val_t alignment) {
    if (void* memory = allocate(size, alignment)) return memory;
    throw std::bad_alloc();
}

}  // namespace

REPLACEMENT void* operator new(std::size_t size) { return allocate_or_throw(size); }
REPLACEMENT void* operator new[](std::size_t size) { return allocate_or_throw(size); }
// The nothrow forms skip the throwing helper: an exception leaving a noexcept function would end
// the process, and their callers test for null.
REPLACEMENT void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
REPLACEMENT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
// The compiler picks the align_val_t forms for types aligned more strictly than plain new
// guarantees.
REPLACEMENT void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate_or_throw(size, alignment);
}
REPLACEMENT void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate_or_throw(size, alignment);
}
REPLACEMENT void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, alignment);
}
REPLACEMENT void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, alignment);
}

// free takes blocks from both malloc and aligned_alloc, so every delete form can ignore its size
// and alignment arguments. None passes the fault point, so releasing memory never uses up a
// counted call. Null is accepted and does nothing.
REPLACEMENT void operator delete(void* memory) noexcept { std::free(memory); }
REPLACEMENT void operator delete[](void* memory) noexcept { std::free(memory); }
REPLACEMENT void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
REPLACEMENT void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
// Called when a constructor throws inside a nothrow new expression.
REPLACEMENT void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
REPLACEMENT void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
REPLACEMENT void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
REPLACEMENT void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
REPLACEMENT void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
REPLACEMENT void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
REPLACEMENT void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
REPLACEMENT void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
