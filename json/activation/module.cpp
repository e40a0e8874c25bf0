// The library's only exports: the runtime calls DllGetActivationFactory for every activation of
// the three classes, and DllCanUnloadNow says whether any object of the library still lives.
#include "activation/factories.h"
#include "comkit/class_table.h"

namespace {

using namespace platform::json;

constexpr comkit::activatable_class json_classes[] = {
    {JsonObjectFactory::class_name, &comkit::make_factory<JsonObjectFactory>},
    {JsonValueFactory::class_name, &comkit::make_factory<JsonValueFactory>},
    {JsonArrayFactory::class_name, &comkit::make_factory<JsonArrayFactory>},
};

}  // namespace

STDAPI DllGetActivationFactory(HSTRING classId, IActivationFactory** factory) {
    return comkit::get_activation_factory(json_classes, classId, factory);
}

STDAPI DllCanUnloadNow() {
    return comkit::module_object_count.load() == 0 ? S_OK : S_FALSE;
}
