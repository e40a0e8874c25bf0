#include "counting.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>

#include "roapi.h"

// glibc's own entry points, which the counting ones forward to.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* memory, std::size_t size);
extern "C" void __libc_free(void* memory);

namespace {

// Thread-local: a shared counter would make the threads of a benchmark contend on it.
thread_local std::uint64_t t_allocations = 0;
// Shared by all threads, hence atomic; relaxed order is enough because no other data depends on
// the count.
std::atomic<std::uint64_t> g_activation_calls{0};

using activation_function = HRESULT(WINAPI*)(HSTRING, REFIID, void**);

activation_function runtime_activation() noexcept {
    // RTLD_NEXT skips the definition in this module; an ordinary lookup could find the counting
    // function itself and recurse. The static keeps the address after the first lookup.
    static const auto real = reinterpret_cast<activation_function>(dlsym(RTLD_NEXT, "RoGetActivationFactory"));
    return real;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
    ++t_allocations;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    ++t_allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* memory, std::size_t size) noexcept {
    // Each call counts as one, even when the block is resized in place.
    ++t_allocations;
    return __libc_realloc(memory, size);
}

void free(void* memory) noexcept { __libc_free(memory); }

HRESULT WINAPI RoGetActivationFactory(HSTRING activatableClassId, REFIID iid, void** factory) {
    g_activation_calls.fetch_add(1, std::memory_order_relaxed);
    return runtime_activation()(activatableClassId, iid, factory);
}
}

namespace bench {

std::uint64_t allocations_on_this_thread() noexcept { return t_allocations; }
std::uint64_t activation_calls() noexcept { return g_activation_calls.load(std::memory_order_relaxed); }

}  // namespace bench
