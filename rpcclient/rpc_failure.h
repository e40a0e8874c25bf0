// The codes that the RPC client fails with, besides the platform's own; every failure goes
// through the kit's throw_failure with a message for the caller.
#pragma once

#include "comkit/failure.h"
#include "windows.h"

namespace zvrpc {

inline constexpr HRESULT server_unavailable = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
inline constexpr HRESULT call_failed = HRESULT_FROM_WIN32(RPC_S_CALL_FAILED);

}  // namespace zvrpc
