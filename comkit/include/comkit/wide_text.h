// The one crossing between this codebase's text (char16_t) and the platform's WCHAR, which is
// char16_t in the stand-in and wchar_t on Windows: both are 16-bit UTF-16 units, so a view of
// one as the other changes no bit. Every platform call that takes or gives text goes through
// these; no literal or cast elsewhere stands for WCHAR.
#pragma once

#include <string_view>

#include "windows.h"

namespace comkit {

static_assert(sizeof(WCHAR) == sizeof(char16_t) && alignof(WCHAR) == alignof(char16_t));

inline const WCHAR* as_wcstr(const char16_t* text) noexcept { return reinterpret_cast<const WCHAR*>(text); }
inline WCHAR* as_writable_wcstr(char16_t* text) noexcept { return reinterpret_cast<WCHAR*>(text); }
inline const WCHAR* as_wcstr(std::u16string_view text) noexcept { return as_wcstr(text.data()); }

inline const char16_t* as_u16cstr(const WCHAR* text) noexcept { return reinterpret_cast<const char16_t*>(text); }
inline char16_t* as_writable_u16cstr(WCHAR* text) noexcept { return reinterpret_cast<char16_t*>(text); }
// The text of `length` units at `text`; a null buffer is the empty text.
inline std::u16string_view as_u16string_view(const WCHAR* text, std::size_t length) noexcept {
    return text ? std::u16string_view(as_u16cstr(text), length) : std::u16string_view();
}

}  // namespace comkit
