// The library's two exports. Every object counts in the module's live-object count, so the
// library may go once the count is back at 0.
#include "comkit/failure.h"
#include "comkit/hstring.h"
#include "rpc_client_factory.h"
#include "roapi.h"

extern "C" PLATFORM_API HRESULT WINAPI DllGetActivationFactory(HSTRING activatableClassId,
                                                               IActivationFactory** factory) noexcept try {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    UINT32 length = 0;
    const WCHAR* name = WindowsGetStringRawBuffer(activatableClassId, &length);
    if (std::u16string_view(name, length) != zvrpc::RpcClientFactory::class_name) return CLASS_E_CLASSNOTAVAILABLE;
    *factory = comkit::as_interface<IActivationFactory>(comkit::make_self<zvrpc::RpcClientFactory>()).detach();
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

extern "C" PLATFORM_API HRESULT WINAPI DllCanUnloadNow() noexcept {
    return comkit::module_object_count.load(std::memory_order_acquire) == 0 ? S_OK : S_FALSE;
}
