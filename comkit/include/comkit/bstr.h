// The owning BSTR.
#pragma once

#include <new>
#include <string_view>
#include <utility>

#include "wide_text.h"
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

    // A new BSTR holding the text; lack of memory throws.
    static unique_bstr copy_of(std::u16string_view text) {
        unique_bstr result;
        result.m_text = SysAllocStringLen(as_wcstr(text), static_cast<UINT>(text.size()));
        if (!result.m_text) throw std::bad_alloc();
        return result;
    }

    BSTR get() const noexcept { return m_text; }
    BSTR* put() noexcept {
        SysFreeString(std::exchange(m_text, nullptr));
        return &m_text;
    }
    // Hands the text to a caller's result slot, which then owns it.
    BSTR detach() noexcept { return std::exchange(m_text, nullptr); }
    std::u16string_view view() const noexcept { return as_u16string_view(m_text, SysStringLen(m_text)); }

private:
    BSTR m_text = nullptr;
};

}  // namespace comkit
