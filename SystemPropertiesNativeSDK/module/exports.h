// The library's two entry points, the whole of its boundary with the platform's activation.
#pragma once

#include "activation.h"

extern "C" {
PLATFORM_API HRESULT WINAPI DllGetActivationFactory(HSTRING activatableClassId, IActivationFactory** factory);
PLATFORM_API HRESULT WINAPI DllCanUnloadNow();
}
