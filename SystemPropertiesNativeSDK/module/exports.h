// The library's two entry points, the whole of its boundary with the platform's activation.
#pragma once

#include "activation.h"

STDAPI DllGetActivationFactory(HSTRING activatableClassId, IActivationFactory** factory);
STDAPI DllCanUnloadNow();
