// The library's two exports. Every object counts in the module's live-object count, so the
// library may go once the count is back at 0.
#include "comkit/class_table.h"
#include "registered_classes/ZVRpcClient_Native.h"
#include "rpc_client_factory.h"

namespace {

constexpr comkit::activatable_class rpc_classes[] = {
    {zvrpc::RpcClientFactory::class_name, &comkit::make_factory<zvrpc::RpcClientFactory>},
};
static_assert(comkit::serves_exactly(rpc_classes, registered_classes::ZVRpcClient_Native::names),
              "the class table and the classes that the build registers differ");

}  // namespace

STDAPI DllGetActivationFactory(HSTRING activatableClassId, IActivationFactory** factory) {
    return comkit::get_activation_factory(rpc_classes, activatableClassId, factory);
}

STDAPI DllCanUnloadNow() {
    return comkit::module_object_count.load() == 0 ? S_OK : S_FALSE;
}
