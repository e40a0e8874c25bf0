// Reads JSON text into a tree of this library's values.
#pragma once

#include <string_view>

#include "comkit/com_ptr.h"
#include "model/held_value.h"
#include "windows.data.json.h"

namespace platform::json {

// Either the value that the text holds, or why the text is refused: WEB_E_INVALID_JSON_STRING
// for text that is not JSON (or holds no object where an object is asked for), and
// WEB_E_INVALID_JSON_NUMBER for a number out of double's range.
template <typename Value>
struct outcome_of {
    Value value;
    HRESULT refusal = S_OK;
    const char16_t* reason = nullptr;
};
using parse_outcome = outcome_of<held_value>;
using object_outcome = outcome_of<comkit::com_ptr<ABI::Windows::Data::Json::IJsonObject>>;

// Lack of memory throws; every refusal is in the outcome. Any value at the top.
parse_outcome parse(std::u16string_view text);
// Only an object at the top, as its interface.
object_outcome parse_object(std::u16string_view text);

}  // namespace platform::json
