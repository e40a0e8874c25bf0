// The owning string handle. A null handle is the empty string.
#pragma once

#include <string_view>
#include <utility>

#include "call_site.h"
#include "wide_text.h"
#include "winstring.h"

namespace comkit {

[[noreturn]] void throw_failure(HRESULT code, call_site where = call_site::here());

class hstring {
public:
    hstring() noexcept = default;
    explicit hstring(std::u16string_view text) {
        const HRESULT hr = WindowsCreateString(as_wcstr(text), static_cast<UINT32>(text.size()), &m_handle);
        if (FAILED(hr)) throw_failure(hr);
    }
    hstring(const hstring& other) : m_handle(duplicate(other.m_handle)) {}
    hstring(hstring&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    ~hstring() { WindowsDeleteString(m_handle); }

    hstring& operator=(const hstring& other) {
        if (this != &other) *this = hstring(other);
        return *this;
    }
    hstring& operator=(hstring&& other) noexcept {
        std::swap(m_handle, other.m_handle);
        return *this;
    }

    // Takes over a handle that the caller owns.
    static hstring attach(HSTRING handle) noexcept {
        hstring result;
        result.m_handle = handle;
        return result;
    }
    // Keeps a string that was passed in: a fast-pass reference is copied, a heap string
    // shares one more reference, null stays null.
    static hstring take_argument(HSTRING handle) { return attach(duplicate(handle)); }

    HSTRING get() const noexcept { return m_handle; }
    HSTRING* put() noexcept {
        reset();
        return &m_handle;
    }
    HSTRING detach() noexcept { return std::exchange(m_handle, nullptr); }
    void reset() noexcept { WindowsDeleteString(std::exchange(m_handle, nullptr)); }

    std::u16string_view view() const noexcept {
        UINT32 length = 0;
        const WCHAR* buffer = WindowsGetStringRawBuffer(m_handle, &length);
        return as_u16string_view(buffer, length);
    }
    std::size_t size() const noexcept { return WindowsGetStringLen(m_handle); }
    bool empty() const noexcept { return m_handle == nullptr; }

    friend bool operator==(const hstring& a, const hstring& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const hstring& a, std::u16string_view b) noexcept { return a.view() == b; }

private:
    static HSTRING duplicate(HSTRING handle) {
        HSTRING copy = nullptr;
        const HRESULT hr = WindowsDuplicateString(handle, &copy);
        if (FAILED(hr)) throw_failure(hr);
        return copy;
    }

    HSTRING m_handle = nullptr;
};

// A string written in place before it becomes an hstring: the units are the string's own, so
// that promoting them copies nothing. Deleted unless promoted.
class hstring_buffer {
public:
    explicit hstring_buffer(UINT32 length) : m_length(length) {
        const HRESULT hr = WindowsPreallocateStringBuffer(length, &m_units, &m_handle);
        if (FAILED(hr)) throw_failure(hr);
    }
    hstring_buffer(const hstring_buffer&) = delete;
    hstring_buffer& operator=(const hstring_buffer&) = delete;
    ~hstring_buffer() { WindowsDeleteStringBuffer(m_handle); }

    // `size()` units to write; the NUL after them is in place and must stay.
    char16_t* units() noexcept { return as_writable_u16cstr(m_units); }
    UINT32 size() const noexcept { return m_length; }

    hstring promote() {
        HSTRING string = nullptr;
        const HRESULT hr = WindowsPromoteStringBuffer(m_handle, &string);
        if (FAILED(hr)) throw_failure(hr);
        m_handle = nullptr;
        return hstring::attach(string);
    }

private:
    WCHAR* m_units = nullptr;
    HSTRING_BUFFER m_handle = nullptr;
    UINT32 m_length;
};

}  // namespace comkit

#include "failure.h"
