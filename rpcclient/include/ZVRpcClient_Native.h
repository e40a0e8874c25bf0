// The calling form of the RPC client component "ZVRpcClient_Native.RpcClient": its statics
// interface, reached through the activation factory of that class.
#pragma once

#include "inspectable.h"

inline constexpr char16_t RuntimeClass_ZVRpcClient_Native_RpcClient[] = u"ZVRpcClient_Native.RpcClient";

namespace ABI::ZVRpcClient_Native {

struct IRpcClientStatics : IInspectable {
    static constexpr IID iid{0x3D7A0E62, 0xC54B, 0x5F19, {0xA8, 0xD6, 0x41, 0xE2, 0xB9, 0x7C, 0x0F, 0x53}};
    // Slot 6 belongs to the RPC client; this component never calls it.
    virtual HRESULT STDMETHODCALLTYPE Reserved() = 0;
    // Slot 7: carries one command to a service at an endpoint. A success HRESULT makes
    // resultCode valid; the caller owns the response text that comes back.
    virtual HRESULT STDMETHODCALLTYPE SendCommand(HSTRING endpointName, HSTRING serviceName, UINT32 commandId,
                                                  HSTRING requestText, HSTRING* responseText, INT32* resultCode) = 0;
};

}  // namespace ABI::ZVRpcClient_Native
