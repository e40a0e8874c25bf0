// The factory of "ZVRpcClient_Native.RpcClient": the class has statics only.
#pragma once

#include <string_view>

#include "activation.h"
#include "ZVRpcClient_Native.h"
#include "comkit/implements.h"

namespace zvrpc {

// One object answers for both the activation factory and the statics interface. SendCommand does
// the work, while ActivateInstance and Reserved only return failure codes. The methods are
// noexcept, so a caller learns of a failure from the HRESULT and not from an exception.
struct RpcClientFactory final
    : comkit::implements<RpcClientFactory, IActivationFactory, ABI::ZVRpcClient_Native::IRpcClientStatics> {
    static constexpr std::u16string_view class_name = RuntimeClass_ZVRpcClient_Native_RpcClient;

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override;
    HRESULT STDMETHODCALLTYPE Reserved() noexcept override;
    HRESULT STDMETHODCALLTYPE SendCommand(HSTRING endpointName, HSTRING serviceName, UINT32 commandId,
                                          HSTRING requestText, HSTRING* responseText,
                                          INT32* resultCode) noexcept override;
};

}  // namespace zvrpc
