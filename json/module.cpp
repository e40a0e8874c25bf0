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
static_assert(comkit::serves_exactly(json_classes, registered_classes::windows_data_json::names),
              "the class table and the classes that the build registers differ");

}  // namespace

STDAPI DllGetActivationFactory(HSTRING classId, IActivationFactory** factory) {
    return comkit::get_activation_factory(json_classes, classId, factory);
}

STDAPI DllCanUnloadNow() {
    return comkit::module_object_count.load() == 0 ? S_OK : S_FALSE;
}
