// The text of a string handle that a caller lent for the duration of a call.
#pragma once

#include <string_view>

#include "comkit/wide_text.h"
#include "winstring.h"

namespace platform::json {

inline std::u16string_view view_of(HSTRING text) noexcept {
    UINT32 length = 0;
    const char16_t* units = comkit::as_u16cstr(WindowsGetStringRawBuffer(text, &length));
    return {units ? units : u"", length};
}

}  // namespace platform::json
