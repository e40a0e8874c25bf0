/*
 * Turns UTF-16 text and Windows error codes into UTF-8. The text for a code comes from the system,
 * is trimmed, and goes through the same conversion that callers can use directly.
 */
#include "system_text.h"

namespace zvrpc {

std::string utf8_of(std::wstring_view text) {
    std::string out;
    const int units = static_cast<int>(text.size());
    // The first call only measures. Empty text or a failed conversion gives 0, and so an empty
    // string.
    if (const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0, nullptr, nullptr); bytes > 0) {
        out.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, text.data(), units, out.data(), bytes, nullptr, nullptr);
    }
    return out;
}

std::string system_message(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring_view found(text, text ? length : 0);
    // The system ends its texts with a full stop and a line break.
    while (!found.empty() && std::wstring_view(L"\r\n. ").find(found.back()) != std::wstring_view::npos) {
        found.remove_suffix(1);
    }
    std::string message = found.empty() ? std::string("error ") + std::to_string(error)
                                        : utf8_of(found) + " (error " + std::to_string(error) + ")";
    // FormatMessageW allocated this text and `found` points into it, so it is freed only after the
    // message is built.
    if (text) LocalFree(text);
    return message;
}

}  // namespace zvrpc
