// BSTR: a uint32 byte length, the text, then a NUL; the handle points at the text.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/allocation.h"
#include "test_hooks.h"
#include "windows.h"

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);

std::byte* start_of(BSTR text) noexcept { return reinterpret_cast<std::byte*>(text) - kPrefix; }

}  // namespace

extern "C" {

BSTR WINAPI SysAllocStringLen(const WCHAR* text, UINT length) {
    // Keeps prefix, text and NUL together within 32 bits. The longest length accepted is
    // 2147483644: 4 + 4294967288 + 2 = 4294967294 bytes.
    if (length > (std::numeric_limits<std::uint32_t>::max() - kPrefix) / sizeof(WCHAR) - 1) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(WCHAR);
    auto* memory = static_cast<std::byte*>(runtime::allocate(kPrefix + bytes + sizeof(WCHAR)));
    if (!memory) return nullptr;
    const auto byteLength = static_cast<std::uint32_t>(bytes);
    // The prefix counts the text's bytes without itself or the NUL: "abc" stores 6.
    std::memcpy(memory, &byteLength, kPrefix);
    auto* result = reinterpret_cast<WCHAR*>(memory + kPrefix);
    // Null text asks for a zeroed string of that length, which the caller can fill in.
    if (text) {
        std::memcpy(result, text, bytes);
    } else {
        std::memset(result, 0, bytes);
    }
    result[length] = u'\0';
    platform::test_hooks::string_created();
    return result;
}

BSTR WINAPI SysAllocString(const WCHAR* text) {
    if (!text) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<WCHAR>::length(text)));
}

void WINAPI SysFreeString(BSTR text) {
    if (!text) return;
    // The allocation begins at the prefix, so that address, not the handle, must be freed.
    runtime::deallocate(start_of(text));
    platform::test_hooks::string_destroyed();
}

UINT WINAPI SysStringLen(BSTR text) {
    if (!text) return 0;
    std::uint32_t byteLength = 0;
    // Read from the prefix, not by searching for a NUL, so embedded NULs count: 6 bytes give 3.
    std::memcpy(&byteLength, start_of(text), kPrefix);
    return byteLength / sizeof(WCHAR);
}
}
