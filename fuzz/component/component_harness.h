// What the component's fuzz targets share: the helper class's statics, taken from the
// component as an application would have them, and the platform's JSON statics for checking
// what went in and out.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "comkit/com_ptr.h"
#include "fake_rpc_client.h"
#include "fuzz_support.h"
#include "statics_calls.h"
#include "windows.data.json.h"

namespace fuzzing {

using test_support::op;
using test_support::way;

struct component {
    comkit::com_ptr<test_support::statics_type> helper;
    comkit::com_ptr<ABI::Windows::Data::Json::IJsonObjectStatics> objects;
};

// Joins the apartment, takes the statics, and runs every operation once both ways, so that the
// component's factory cache is filled before the first input is counted.
const component& start_component();

// Parses text as a JSON object with the platform; null when it is none.
comkit::com_ptr<ABI::Windows::Data::Json::IJsonObject> parse_object(std::u16string_view text);

}  // namespace fuzzing
