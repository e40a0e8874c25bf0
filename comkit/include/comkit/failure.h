// Platform failures and the one conversion of any failure into an HRESULT at an ABI boundary.
//
// A platform failure is an HRESULT together with the error information that the platform
// recorded for the calling thread when the call failed; it is captured at that moment, so that
// later calls cannot overwrite it, and installed again just before the HRESULT is returned.
#pragma once

#include <algorithm>
#include <exception>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bstr.h"
#include "call_site.h"
#include "com_ptr.h"
#include "hstring.h"
#include "roerrorapi.h"
#include "trace.h"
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

// Records a message for the calling thread under a code and takes the information that this
// made. A message that fits goes as a fast-pass reference over a copy on the stack: failing
// needs no string of its own.
inline com_ptr<IErrorInfo> record(HRESULT code, std::u16string_view message) noexcept {
    char16_t local[256];
    HSTRING_HEADER header;
    HSTRING text = nullptr;
    hstring owned;
    if (message.size() < std::size(local)) {
        std::copy(message.begin(), message.end(), local);
        local[message.size()] = u'\0';
        if (FAILED(WindowsCreateStringReference(as_wcstr(local), static_cast<UINT32>(message.size()), &header, &text)))
            return nullptr;
    } else {
        if (FAILED(WindowsCreateString(as_wcstr(message), static_cast<UINT32>(message.size()), owned.put())))
            return nullptr;
        text = owned.get();
    }
    RoOriginateLanguageException(code, text, nullptr);
    com_ptr<IErrorInfo> info;
    GetErrorInfo(0, info.put());
    return info;
}

// UTF-8 text as UTF-16; an ill-formed sequence becomes U+FFFD.
inline std::u16string widen(std::string_view utf8) {
    std::u16string wide;
    const int size = static_cast<int>(utf8.size());
    if (const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0); units > 0) {
        wide.resize(static_cast<std::size_t>(units));
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, as_writable_wcstr(wide.data()), units);
    }
    return wide;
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

namespace detail {

inline void trace_failure(HRESULT code, std::u16string_view message, const call_site& where) noexcept {
    try {
        std::string text = trace::hex(code);
        if (!message.empty()) text.append(" \"").append(trace::utf8(message)).append("\"");
        // The folder and the file are enough to find it; the rest is where the tree was built.
        std::string_view file = where.file;
        if (const auto last = file.rfind('/'); last != std::string_view::npos && last > 0) {
            if (const auto folder = file.rfind('/', last - 1); folder != std::string_view::npos) {
                file.remove_prefix(folder + 1);
            }
        }
        text.append(" at ").append(file).append(":").append(std::to_string(where.line));
        text.append(" in ").append(where.function);
        trace::line(trace::channel::failure, "raised", text);
    } catch (...) {}
}

}  // namespace detail

// A platform call's failure, with the error information that the call left.
[[noreturn]] inline void throw_failure(HRESULT code, call_site where) {
    if (trace::on(trace::channel::failure)) detail::trace_failure(code, u"", where);
    throw platform_failure(code, capture_error_info(code));
}

inline void check(HRESULT hr, call_site where = call_site::here()) {
    if (FAILED(hr)) throw_failure(hr, where);
}

// The one way to fail with a message: ends the running body, and the boundary conversion
// returns `code` and leaves `message` for the caller; an empty message leaves none.
[[noreturn]] inline void throw_failure(HRESULT code, std::u16string_view message, call_site where = call_site::here()) {
    if (trace::on(trace::channel::failure)) detail::trace_failure(code, message, where);
    throw platform_failure(code, message.empty() ? nullptr : detail::record(code, message));
}

// The same for a UTF-8 message; without the memory to convert it, the failure goes without one.
[[noreturn]] inline void throw_failure(HRESULT code, std::string_view utf8_message,
                                       call_site where = call_site::here()) {
    std::u16string message;
    try {
        message = detail::widen(utf8_message);
    } catch (const std::bad_alloc&) {}
    throw_failure(code, message, where);
}

namespace detail {

inline HRESULT without_message(HRESULT code) noexcept {
    SetErrorInfo(0, nullptr);
    return code;
}

// A std::exception's UTF-8 text, converted here at the boundary.
inline HRESULT with_message(HRESULT code, const char* utf8) noexcept {
    try {
        const std::u16string text = widen(utf8 ? utf8 : "");
        if (text.empty()) return without_message(code);
        SetErrorInfo(0, record(code, text).get());
        return code;
    } catch (...) {
        return without_message(code);
    }
}

}  // namespace detail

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

// The same failure, answered at once by a member that has no body to end.
inline HRESULT originate_failure(HRESULT code, std::u16string_view message,
                                 call_site where = call_site::here()) noexcept {
    try {
        throw_failure(code, message, where);
    } catch (...) {
        return to_hresult();
    }
}

}  // namespace comkit
