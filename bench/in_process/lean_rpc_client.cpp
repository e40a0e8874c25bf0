/*
 * Puts an activation factory into the process whose SendCommand succeeds at once with a text
 * chosen per thread, so a component that activates the class by name gets its replies with no
 * transport behind them. The constructor must have run before the component asks for the class,
 * and answer_with before a command whose reply matters.
 */
#include "lean_rpc_client.h"

#include <stdexcept>

#include "comkit/hstring.h"
#include "comkit/implements.h"
#include "ZVRpcClient_Native.h"

namespace bench {
namespace {

using ABI::ZVRpcClient_Native::IRpcClientStatics;

// Only a pointer and a length are kept, never a copy. A thread that has set nothing answers {},
// whatever other threads have set.
thread_local std::u16string_view t_response = u"{}";

struct rpc_client_factory final : comkit::implements<rpc_client_factory, IActivationFactory, IRpcClientStatics> {
    static constexpr std::u16string_view class_name = RuntimeClass_ZVRpcClient_Native_RpcClient;

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override {
        if (!instance) return E_POINTER;
        *instance = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reserved() noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendCommand(HSTRING, HSTRING, UINT32, HSTRING, HSTRING* responseText,
                                          INT32* resultCode) noexcept override {
        if (!responseText || !resultCode) return E_POINTER;
        *resultCode = 0;
        // The caller owns the new string, and a failed allocation comes back as the command's own
        // HRESULT.
        return WindowsCreateString(t_response.data(), static_cast<UINT32>(t_response.size()), responseText);
    }
};

// The reference passes to the caller through detach. Exceptions stop here because none may cross
// the ABI.
HRESULT WINAPI make_factory(HSTRING, IActivationFactory** factory) noexcept try {
    *factory = comkit::as_interface<IActivationFactory>(comkit::make_self<rpc_client_factory>()).detach();
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;
}

}  // namespace

lean_rpc_client::lean_rpc_client() {
    const comkit::hstring name{std::u16string_view(RuntimeClass_ZVRpcClient_Native_RpcClient)};
    HSTRING ids[] = {name.get()};
    PFNGETACTIVATIONFACTORY callbacks[] = {&make_factory};
    // If this fails, the throw leaves the object unconstructed, so the destructor never revokes a
    // cookie that was not issued.
    if (FAILED(RoRegisterActivationFactories(ids, callbacks, 1, &m_registration))) {
        throw std::runtime_error("cannot register the RPC client");
    }
}

lean_rpc_client::~lean_rpc_client() { RoRevokeActivationFactories(m_registration); }

void answer_with(std::u16string_view response) noexcept { t_response = response; }

}  // namespace bench
