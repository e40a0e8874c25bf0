/*
 * Builds the shared component on the first call and returns the same one from then on.
 * parse_object goes through it too, so a parse can be what triggers the set-up.
 */
#include "component_harness.h"

#include "comkit/hstring.h"
#include "classes/helper_statics.h"

namespace fuzzing {

namespace {
component* started = nullptr;
}

const component& start_component() {
    if (started) return *started;
    join_multithreaded_apartment();
    started = new component;
    require(sysprops::operations::make_helper_factory().as(started->helper) == S_OK, "the factory has the statics");
    started->objects =
        factory_of<ABI::Windows::Data::Json::IJsonObjectStatics>(RuntimeClass_Windows_Data_Json_JsonObject);
    // Serves the warming calls only and is gone on return; the responses target makes its own for
    // each input.
    test_support::FakeRpcClient rpc;
    for (const op o : test_support::all_operations()) {
        call(started->helper.get(), o, way::blocking, test_support::with_text(u"warm"));
        call(started->helper.get(), o, way::twin, test_support::with_text(u"warm"));
    }
    return *started;
}

comkit::com_ptr<ABI::Windows::Data::Json::IJsonObject> parse_object(std::u16string_view text) {
    const comkit::hstring input(text);
    comkit::com_ptr<ABI::Windows::Data::Json::IJsonObject> object;
    boolean parsed = 0;
    require(start_component().objects->TryParse(input.get(), object.put(), &parsed) == S_OK, "TryParse answers S_OK");
    // A refused text still answers S_OK and leaves object null, so parsed need not be looked at.
    return object;
}

}  // namespace fuzzing
