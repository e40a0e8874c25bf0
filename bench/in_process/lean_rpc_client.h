// A stand-in for the RPC client that answers at once: every SendCommand returns result code 0
// and a new string holding this thread's answer, as a real client hands over what it received.
#pragma once

#include <string_view>

#include "roapi.h"

namespace bench {

// Registers "ZVRpcClient_Native.RpcClient" in-process for its lifetime.
class lean_rpc_client {
public:
    lean_rpc_client();
    ~lean_rpc_client();
    lean_rpc_client(const lean_rpc_client&) = delete;
    lean_rpc_client& operator=(const lean_rpc_client&) = delete;

private:
    RO_REGISTRATION_COOKIE m_registration = nullptr;
};

// The response text of every command sent from the calling thread; the units must outlive the calls.
void answer_with(std::u16string_view response) noexcept;

}  // namespace bench
