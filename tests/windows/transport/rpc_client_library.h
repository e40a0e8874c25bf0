// The RPC client as the component reaches it on Windows: ZVRpcClient_Native.dll beside the
// program, its factory from DllGetActivationFactory, SendCommand by its slot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ZVRpcClient_Native.h"
#include "comkit/com_ptr.h"

namespace transport_test {

struct call_outcome {
    HRESULT hr = E_FAIL;
    std::int32_t result_code = 0;
    std::u16string response;
};

inline constexpr std::u16string_view endpoint = u"ZVSysInfoRpcEndpoint";
inline constexpr std::u16string_view service = u"SystemPropertiesService";

class rpc_client_library {
public:
    rpc_client_library();  // loads the library once per process and asks its factory

    call_outcome send(std::uint32_t command_id, std::u16string_view request,
                      std::u16string_view endpoint_name = endpoint) const;

    // S_OK once every object of the library has gone.
    static HRESULT can_unload();

private:
    comkit::com_ptr<ABI::ZVRpcClient_Native::IRpcClientStatics> m_statics;
};

}  // namespace transport_test
