// Reads JSON text into a tree of this library's values.
#pragma once

#include <string_view>

#include "model/held_value.h"
#include "windows.h"

namespace platform::json {

enum class accepted_top { any_value, object_only };

// Either the value that the text holds, or why the text is refused: WEB_E_INVALID_JSON_STRING
// for text that is not JSON (or holds no object where an object is asked for), and
// WEB_E_INVALID_JSON_NUMBER for a number out of double's range.
struct parse_outcome {
    held_value value;
    HRESULT refusal = S_OK;
    const char16_t* reason = nullptr;
};

// Lack of memory throws; every refusal is in the outcome.
parse_outcome parse(std::u16string_view text, accepted_top top);

}  // namespace platform::json
