// MultiByteToWideChar and WideCharToMultiByte; only the UTF-8 code page exists here.
#include <climits>
#include <cstring>
#include <string_view>

#include "text/utf.h"
#include "windows.h"

namespace {

int fail(DWORD error) noexcept {
    SetLastError(error);
    return 0;
}

// Both directions share the argument rules; `convert` transcodes into (out, capacity).
template <typename In, typename Out, typename Convert>
int convert_text(UINT codePage, DWORD flags, DWORD strictFlag, const In* in, int inLength, Out* out, int outLength,
                 Convert convert) noexcept {
    if (codePage != CP_UTF8) return fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~strictFlag) != 0) return fail(ERROR_INVALID_FLAGS);
    if (!in || inLength == 0 || inLength < -1 || outLength < 0 || (!out && outLength > 0)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // -1: NUL-terminated, and the NUL is converted (and counted) too.
    const std::size_t length =
        inLength == -1 ? std::char_traits<In>::length(in) + 1 : static_cast<std::size_t>(inLength);
    const std::basic_string_view<In> text(in, length);
    const runtime::transcoded needed = convert(text, nullptr, 0);
    if (needed.ill_formed && (flags & strictFlag)) return fail(ERROR_NO_UNICODE_TRANSLATION);
    if (needed.units > static_cast<std::size_t>(INT_MAX)) return fail(ERROR_INSUFFICIENT_BUFFER);
    if (outLength == 0) return static_cast<int>(needed.units);
    if (needed.units > static_cast<std::size_t>(outLength)) return fail(ERROR_INSUFFICIENT_BUFFER);
    convert(text, out, static_cast<std::size_t>(outLength));
    return static_cast<int>(needed.units);
}

}  // namespace

extern "C" {

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int multiByteLength, WCHAR* wide,
                               int wideLength) {
    return convert_text(codePage, flags, MB_ERR_INVALID_CHARS, multiByte, multiByteLength, wide, wideLength,
                        runtime::utf8_to_utf16);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideLength, char* multiByte,
                               int multiByteLength, const char* defaultChar, BOOL* usedDefaultChar) {
    // UTF-8 always has a character for every code point; the default-character pair must be absent.
    if (codePage == CP_UTF8 && (defaultChar || usedDefaultChar)) return fail(ERROR_INVALID_PARAMETER);
    return convert_text(codePage, flags, WC_ERR_INVALID_CHARS, wide, wideLength, multiByte, multiByteLength,
                        runtime::utf16_to_utf8);
}
}
