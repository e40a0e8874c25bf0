// The owning BSTR.
#pragma once

#include <string_view>
#include <utility>

#include "windows.h"

namespace comkit {

class unique_bstr {
public:
    unique_bstr() noexcept = default;
    unique_bstr(unique_bstr&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
    unique_bstr& operator=(unique_bstr&& other) noexcept {
        std::swap(m_text, other.m_text);
        return *this;
    }
    ~unique_bstr() { SysFreeString(m_text); }

    BSTR get() const noexcept { return m_text; }
    BSTR* put() noexcept {
        SysFreeString(std::exchange(m_text, nullptr));
        return &m_text;
    }
    std::u16string_view view() const noexcept { return {m_text ? m_text : u"", SysStringLen(m_text)}; }

private:
    BSTR m_text = nullptr;
};

}  // namespace comkit
