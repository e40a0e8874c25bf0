// The library's two exports. Every object counts in the module's live-object count, so the
// library may go once the count is back at 0.
#include "comkit/class_table.h"
#include "registered_classes/ZVRpcClient_Native.h"
#include "rpc_client_factory.h"

namespace {

constexpr comkit::activatable_class rpc_classes[] = {
    {zvrpc::RpcClientFactory::class_name, &comkit::make_factory<zvrpc::RpcClientFactory>},
};
using rpc_module = comkit::library_module<rpc_classes, registered_classes::ZVRpcClient_Native::names>;

}  // namespace

STDAPI DllGetActivationFactory(HSTRING activatableClassId, IActivationFactory** factory) {
    return rpc_module::get_activation_factory(activatableClassId, factory);
}

STDAPI DllCanUnloadNow() { return rpc_module::can_unload_now(); }
