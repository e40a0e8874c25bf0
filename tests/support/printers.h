// How test failures print the platform's values.
#pragma once

#include <ostream>

#include "winrt_signature.h"

// Found by argument-dependent lookup: GUID lives in the global namespace.
inline void PrintTo(const GUID& guid, std::ostream* os) { *os << winrt_signature::guid_text(guid).value; }
