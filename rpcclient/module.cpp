// The library's two exports. Every object counts in the module's live-object count, so the
// library may go once the count is back at 0.
#include "comkit/class_table.h"
#include "rpc_client_factory.h"

namespace {

constexpr comkit::activatable_class rpc_classes[] = {
    {zvrpc::RpcClientFactory::class_name, &comkit::make_factory<zvrpc::RpcClientFactory>},
};

}  // namespace

STDAPI DllGetActivationFactory(HSTRING activatableClassId, IActivationFactory** factory) {
    return comkit::get_activation_factory(rpc_classes, activatableClassId, factory);
}

STDAPI DllCanUnloadNow() {
    return comkit::module_object_count.load() == 0 ? S_OK : S_FALSE;
}
