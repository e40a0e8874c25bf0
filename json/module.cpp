// The library's boundary with the platform's activation: the runtime calls
// DllGetActivationFactory for every activation of the three classes, and DllCanUnloadNow says
// whether any object of the library still lives.
#include "activation/factories.h"
#include "comkit/class_table.h"
#include "registered_classes/windows_data_json.h"

namespace {

using namespace platform::json;

constexpr comkit::activatable_class json_classes[] = {
    {JsonObjectFactory::class_name, &comkit::make_factory<JsonObjectFactory>},
    {JsonValueFactory::class_name, &comkit::make_factory<JsonValueFactory>},
    {JsonArrayFactory::class_name, &comkit::make_factory<JsonArrayFactory>},
};
using json_module = comkit::library_module<json_classes, registered_classes::windows_data_json::names>;

}  // namespace

STDAPI DllGetActivationFactory(HSTRING classId, IActivationFactory** factory) {
    return json_module::get_activation_factory(classId, factory);
}

STDAPI DllCanUnloadNow() { return json_module::can_unload_now(); }
