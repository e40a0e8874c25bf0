/*
 * Keeps the activation callbacks that the process registers for class names. Each successful
 * registration call adds one batch under a fresh cookie, and revoking that cookie removes the
 * whole batch. Lookups, registrations and revocations share one list under one mutex. A lookup
 * returns a copy of the callback pointer, so the lock is no longer held when the caller uses it,
 * and a later revocation does not take that pointer back.
 */
#include "activation/registrations.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

struct registration {
    std::u16string class_name;
    PFNGETACTIVATIONFACTORY callback;
};

struct batch {
    std::uintptr_t cookie;
    std::vector<registration> classes;
};

struct registrations {
    std::mutex lock;
    std::vector<batch> batches;
    std::uintptr_t last_cookie = 0;
};

registrations& all() {
    static registrations instance;
    return instance;
}

}  // namespace

namespace runtime {

std::optional<PFNGETACTIVATIONFACTORY> registered_callback(std::u16string_view className) {
    registrations& registry = all();
    const std::lock_guard guard(registry.lock);
    // Walks from the newest batch back, so a later registration of a class hides an earlier one
    // until it is revoked. Within a batch the first entry wins.
    for (auto batch = registry.batches.rbegin(); batch != registry.batches.rend(); ++batch) {
        for (const registration& entry : batch->classes) {
            if (entry.class_name == className) return entry.callback;
        }
    }
    return std::nullopt;
}

}  // namespace runtime

extern "C" {

HRESULT WINAPI RoRegisterActivationFactories(HSTRING* activatableClassIds,
                                             PFNGETACTIVATIONFACTORY* activationFactoryCallbacks, UINT32 count,
                                             RO_REGISTRATION_COOKIE* cookie) try {
    if (!cookie) return E_POINTER;
    *cookie = nullptr;
    if (count == 0) return E_INVALIDARG;
    if (!activatableClassIds || !activationFactoryCallbacks) return E_POINTER;
    batch added{0, {}};
    added.classes.reserve(count);
    for (UINT32 i = 0; i < count; ++i) {
        // Nothing has been published yet, so one bad entry rejects the whole call and leaves the
        // list unchanged.
        if (!activationFactoryCallbacks[i] || WindowsIsStringEmpty(activatableClassIds[i])) return E_INVALIDARG;
        UINT32 length = 0;
        const WCHAR* name = WindowsGetStringRawBuffer(activatableClassIds[i], &length);
        added.classes.push_back({std::u16string(name, length), activationFactoryCallbacks[i]});
    }
    registrations& registry = all();
    const std::lock_guard guard(registry.lock);
    // Incremented before use, so the first cookie is 1 and the null that failed calls return does
    // not name a batch.
    added.cookie = ++registry.last_cookie;
    registry.batches.push_back(std::move(added));
    *cookie = reinterpret_cast<RO_REGISTRATION_COOKIE>(registry.batches.back().cookie);
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;
}

void WINAPI RoRevokeActivationFactories(RO_REGISTRATION_COOKIE cookie) {
    registrations& registry = all();
    const std::lock_guard guard(registry.lock);
    std::erase_if(registry.batches,
                  [&](const batch& entry) { return entry.cookie == reinterpret_cast<std::uintptr_t>(cookie); });
}
}
