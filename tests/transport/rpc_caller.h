// Calls the RPC client as an application does: its factory by class name, then SendCommand by
// its slot in the statics' vtable.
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
    bool response_is_null = true;
    std::u16string response;
    std::u16string message;  // the thread's error message after a failed call
};

inline constexpr std::u16string_view endpoint = u"ZVSysInfoRpcEndpoint";
inline constexpr std::u16string_view service = u"SystemPropertiesService";

class rpc_caller {
public:
    rpc_caller();  // joins the MTA once per process and activates the factory

    call_outcome send(std::uint32_t command_id, std::u16string_view request,
                      std::u16string_view endpoint_name = endpoint, std::u16string_view service_name = service) const;

    ABI::ZVRpcClient_Native::IRpcClientStatics* statics() const { return m_statics.get(); }

private:
    comkit::com_ptr<ABI::ZVRpcClient_Native::IRpcClientStatics> m_statics;
};

std::string utf8(std::u16string_view text);

}  // namespace transport_test
