// Failures of the RPC client: an HRESULT with a message originated for the calling thread.
#pragma once

#include <string_view>

#include "windows.h"

namespace zvrpc {

[[noreturn]] void fail(HRESULT code, std::string_view utf8_message);

inline constexpr HRESULT server_unavailable = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
inline constexpr HRESULT call_failed = HRESULT_FROM_WIN32(RPC_S_CALL_FAILED);

}  // namespace zvrpc
