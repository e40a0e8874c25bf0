// Short English descriptions of the HRESULTs that this platform knows.
#pragma once

#include <string>

#include "windows.h"

namespace runtime {

std::u16string describe(HRESULT code);

}  // namespace runtime
