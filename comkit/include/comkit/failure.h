// Platform failures and the one conversion of any failure into an HRESULT at an ABI boundary.
//
// A platform failure is an HRESULT together with the error information that the platform
// recorded for the calling thread when the call failed; it is captured at that moment, so that
// later calls cannot overwrite it, and installed again just before the HRESULT is returned.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bstr.h"
#include "com_ptr.h"
#include "hstring.h"
#include "roerrorapi.h"
#include "wide_text.h"

namespace comkit {

class platform_failure {
public:
    platform_failure(HRESULT code, com_ptr<IErrorInfo> info) noexcept : m_code(code), m_info(std::move(info)) {}
    HRESULT code() const noexcept { return m_code; }
    IErrorInfo* info() const noexcept { return m_info.get(); }

private:
    HRESULT m_code;
    com_ptr<IErrorInfo> m_info;
};

namespace detail {

inline bool is_trailing_space(char16_t c) noexcept {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

// Records a message for the calling thread under a code and takes the information that this made.
inline com_ptr<IErrorInfo> record(HRESULT code, std::u16string_view message) noexcept {
    HSTRING text = nullptr;
    if (FAILED(WindowsCreateString(as_wcstr(message), static_cast<UINT32>(message.size()), &text))) return nullptr;
    const hstring owned = hstring::attach(text);
    RoOriginateLanguageException(code, owned.get(), nullptr);
    com_ptr<IErrorInfo> info;
    GetErrorInfo(0, info.put());
    return info;
}

}  // namespace detail

// Takes the calling thread's error information for a call that has just failed with `code`.
// Restricted information is kept as it is; any other is recorded anew under the same code,
// with the trailing white space of system messages removed.
inline com_ptr<IErrorInfo> capture_error_info(HRESULT code) noexcept {
    com_ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return nullptr;
    if (info.try_as<IRestrictedErrorInfo>()) return info;
    unique_bstr description;
    if (FAILED(info->GetDescription(description.put()))) return nullptr;
    std::u16string_view text = description.view();
    while (!text.empty() && detail::is_trailing_space(text.back())) text.remove_suffix(1);
    return detail::record(code, text);
}

[[noreturn]] inline void throw_failure(HRESULT code) { throw platform_failure(code, capture_error_info(code)); }

inline void check(HRESULT hr) {
    if (FAILED(hr)) throw_failure(hr);
}

namespace detail {

inline HRESULT without_message(HRESULT code) noexcept {
    SetErrorInfo(0, nullptr);
    return code;
}

// Records a UTF-8 message under a code and installs it for the calling thread.
inline HRESULT with_message(HRESULT code, const char* utf8) noexcept;

}  // namespace detail

// Records a message under a failure code and installs it for the calling thread, as a failing
// ABI member leaves it for its caller; an empty message leaves none. Returns the code.
inline HRESULT originate_failure(HRESULT code, std::u16string_view message) noexcept {
    if (message.empty()) return detail::without_message(code);
    const com_ptr<IErrorInfo> info = detail::record(code, message);
    SetErrorInfo(0, info.get());
    return code;
}

inline HRESULT detail::with_message(HRESULT code, const char* utf8) noexcept {
    try {
        const std::string_view text(utf8 ? utf8 : "");
        if (text.empty()) return without_message(code);
        const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        if (units <= 0) return without_message(code);
        std::u16string wide(static_cast<std::size_t>(units), u'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), as_writable_wcstr(wide.data()),
                            units);
        return originate_failure(code, wide);
    } catch (...) {
        return without_message(code);
    }
}

// The boundary conversion: call it from the catch-all handler of every ABI member.
inline HRESULT to_hresult() noexcept {
    try {
        throw;
    } catch (const platform_failure& failure) {
        if (failure.code() == E_OUTOFMEMORY) return detail::without_message(E_OUTOFMEMORY);
        SetErrorInfo(0, failure.info());
        return failure.code();
    } catch (const std::bad_alloc&) {
        return detail::without_message(E_OUTOFMEMORY);
    } catch (const std::out_of_range& e) {
        return detail::with_message(E_BOUNDS, e.what());
    } catch (const std::invalid_argument& e) {
        return detail::with_message(E_INVALIDARG, e.what());
    } catch (const std::exception& e) {
        return detail::with_message(E_FAIL, e.what());
    } catch (...) {
        return detail::without_message(E_UNEXPECTED);
    }
}

}  // namespace comkit
