// Fiber-local storage over the thread-specific keys of POSIX threads: here every thread is one
// fiber, an index is a key, and its callback is the key's destructor, which the thread runs when
// it ends for a value that is not null. Unlike the platform, FlsFree runs no callback: a value
// that other threads still hold at that moment is dropped unseen.
#include <limits.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "windows.h"

namespace {

// Which keys this runtime allocated: a call with any other index fails as on the platform,
// rather than handing POSIX a key it never made.
constexpr unsigned kWords = (PTHREAD_KEYS_MAX + 63) / 64;
std::atomic<std::uint64_t> g_allocated[kWords]{};

static_assert(sizeof(pthread_key_t) <= sizeof(DWORD), "a key is an index");
static_assert(PTHREAD_KEYS_MAX < FLS_OUT_OF_INDEXES, "no key reads as the failure");

bool allocated(DWORD index) noexcept {
    return index < PTHREAD_KEYS_MAX &&
           (g_allocated[index / 64].load(std::memory_order_acquire) >> (index % 64) & 1u) != 0;
}

void mark(DWORD index, bool allocated) noexcept {
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    if (allocated) {
        g_allocated[index / 64].fetch_or(bit, std::memory_order_release);
    } else {
        g_allocated[index / 64].fetch_and(~bit, std::memory_order_release);
    }
}

}  // namespace

extern "C" {

DWORD WINAPI FlsAlloc(PFLS_CALLBACK_FUNCTION callback) {
    pthread_key_t key{};
    const int error = pthread_key_create(&key, callback);
    if (error != 0 || key >= PTHREAD_KEYS_MAX) {
        if (error == 0) pthread_key_delete(key);
        SetLastError(error == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_NO_MORE_ITEMS);
        return FLS_OUT_OF_INDEXES;
    }
    mark(key, true);
    return key;
}

void* WINAPI FlsGetValue(DWORD index) {
    if (!allocated(index)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return pthread_getspecific(index);
}

BOOL WINAPI FlsSetValue(DWORD index, void* data) {
    if (!allocated(index)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (pthread_setspecific(index, data) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI FlsFree(DWORD index) {
    if (!allocated(index)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    mark(index, false);
    pthread_key_delete(index);
    return TRUE;
}
}
