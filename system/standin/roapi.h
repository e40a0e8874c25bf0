// Runtime initialisation and activation of runtime classes by name.
#pragma once

#include "activation.h"
#include "winstring.h"

enum RO_INIT_TYPE : std::int32_t { RO_INIT_SINGLETHREADED = 0, RO_INIT_MULTITHREADED = 1 };

struct RO_REGISTRATION_COOKIE__;
using RO_REGISTRATION_COOKIE = RO_REGISTRATION_COOKIE__*;

using PFNGETACTIVATIONFACTORY = HRESULT(WINAPI*)(HSTRING activatableClassId, IActivationFactory** factory);

// What a component library exports.
using PFNDLLGETACTIVATIONFACTORY = HRESULT(WINAPI*)(HSTRING activatableClassId, IActivationFactory** factory);
using PFNDLLCANUNLOADNOW = HRESULT(WINAPI*)();

extern "C" {
PLATFORM_API HRESULT WINAPI RoInitialize(RO_INIT_TYPE initType);
PLATFORM_API void WINAPI RoUninitialize();
PLATFORM_API HRESULT WINAPI RoGetActivationFactory(HSTRING activatableClassId, REFIID iid, void** factory);
PLATFORM_API HRESULT WINAPI RoActivateInstance(HSTRING activatableClassId, IInspectable** instance);
PLATFORM_API HRESULT WINAPI RoRegisterActivationFactories(HSTRING* activatableClassIds,
                                                          PFNGETACTIVATIONFACTORY* activationFactoryCallbacks,
                                                          UINT32 count, RO_REGISTRATION_COOKIE* cookie);
PLATFORM_API void WINAPI RoRevokeActivationFactories(RO_REGISTRATION_COOKIE cookie);
}
