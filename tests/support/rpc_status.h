// The HRESULTs that the RPC client gives when nobody answers and when a call breaks off.
#pragma once

#include "windows.h"

namespace test_support {

inline constexpr HRESULT server_unavailable = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
inline constexpr HRESULT call_failed = HRESULT_FROM_WIN32(RPC_S_CALL_FAILED);

}  // namespace test_support
