// RoInitialize/RoUninitialize per thread, and the process's multithreaded apartment, which lives
// while any thread is initialised multithreaded or any MTA usage is held.
#include "activation/apartments.h"

#include <atomic>
#include <cstdint>

#include "roapi.h"

namespace {

// A reset (for tests) starts a new epoch; state of an older epoch counts as never made.
std::atomic<std::uint32_t> g_epoch{1};
std::atomic<std::int64_t> g_multithreaded_threads{0};
std::atomic<std::int64_t> g_mta_usage{0};

struct thread_apartment {
    std::uint32_t epoch = 0;
    std::uint32_t count = 0;
    RO_INIT_TYPE type = RO_INIT_SINGLETHREADED;

    // Fresh state when a reset happened since this thread last looked.
    thread_apartment& current() noexcept {
        const std::uint32_t now = g_epoch.load(std::memory_order_acquire);
        if (epoch != now) *this = {now, 0, RO_INIT_SINGLETHREADED};
        return *this;
    }
    void leave() noexcept {
        if (type == RO_INIT_MULTITHREADED) g_multithreaded_threads.fetch_sub(1, std::memory_order_acq_rel);
    }
    // A thread that ends without RoUninitialize leaves the apartment all the same.
    ~thread_apartment() {
        if (count > 0 && epoch == g_epoch.load(std::memory_order_acquire)) leave();
    }
};

thread_local thread_apartment t_apartment;

// A cookie names the epoch it was taken in, so that one from before a reset gives nothing back.
CO_MTA_USAGE_COOKIE cookie_of(std::uint32_t epoch) noexcept {
    return reinterpret_cast<CO_MTA_USAGE_COOKIE>(static_cast<std::uintptr_t>(epoch));
}

}  // namespace

namespace runtime {

bool thread_may_activate() noexcept {
    return t_apartment.current().count > 0 || g_multithreaded_threads.load(std::memory_order_acquire) > 0 ||
           g_mta_usage.load(std::memory_order_acquire) > 0;
}

void reset_apartments() noexcept {
    g_epoch.fetch_add(1, std::memory_order_acq_rel);
    g_multithreaded_threads.store(0, std::memory_order_release);
    g_mta_usage.store(0, std::memory_order_release);
}

}  // namespace runtime

extern "C" {

HRESULT WINAPI RoInitialize(RO_INIT_TYPE initType) {
    if (initType != RO_INIT_SINGLETHREADED && initType != RO_INIT_MULTITHREADED) return E_INVALIDARG;
    thread_apartment& apartment = t_apartment.current();
    if (apartment.count > 0) {
        if (apartment.type != initType) return RPC_E_CHANGED_MODE;
        ++apartment.count;
        return S_FALSE;
    }
    apartment.count = 1;
    apartment.type = initType;
    if (initType == RO_INIT_MULTITHREADED) g_multithreaded_threads.fetch_add(1, std::memory_order_acq_rel);
    return S_OK;
}

void WINAPI RoUninitialize() {
    thread_apartment& apartment = t_apartment.current();
    if (apartment.count == 0) return;
    if (--apartment.count == 0) apartment.leave();
}

HRESULT WINAPI CoIncrementMTAUsage(CO_MTA_USAGE_COOKIE* cookie) {
    if (!cookie) return E_POINTER;
    g_mta_usage.fetch_add(1, std::memory_order_acq_rel);
    *cookie = cookie_of(g_epoch.load(std::memory_order_acquire));
    return S_OK;
}

HRESULT WINAPI CoDecrementMTAUsage(CO_MTA_USAGE_COOKIE cookie) {
    if (!cookie) return E_INVALIDARG;
    if (cookie != cookie_of(g_epoch.load(std::memory_order_acquire))) return S_OK;  // taken before a reset
    std::int64_t usage = g_mta_usage.load(std::memory_order_acquire);
    do {
        if (usage == 0) return E_UNEXPECTED;
    } while (!g_mta_usage.compare_exchange_weak(usage, usage - 1, std::memory_order_acq_rel));
    return S_OK;
}
}
