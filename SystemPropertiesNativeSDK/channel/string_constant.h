// A constant string of the module: a fast-pass reference over a literal, made when the library
// loads. It owns nothing, so it needs no release and cannot fail later.
#pragma once

#include <cstddef>
#include <string_view>

#include "comkit/wide_text.h"
#include "winstring.h"

namespace sysprops::channel {

class string_constant {
public:
    template <std::size_t N>
    explicit string_constant(const char16_t (&text)[N]) noexcept : m_text(text, N - 1) {
        WindowsCreateStringReference(comkit::as_wcstr(text), static_cast<UINT32>(N - 1), &m_header, &m_handle);
    }
    string_constant(const string_constant&) = delete;
    string_constant& operator=(const string_constant&) = delete;

    HSTRING get() const noexcept { return m_handle; }
    std::u16string_view view() const noexcept { return m_text; }

private:
    std::u16string_view m_text;
    HSTRING_HEADER m_header{};
    HSTRING m_handle = nullptr;
};

}  // namespace sysprops::channel
