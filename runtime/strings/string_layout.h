// What an HSTRING points at. Both kinds begin with the same header, so that reading a string
// never asks which kind it is; only lifetime does. A fast-pass reference is this header placed
// in the caller's HSTRING_HEADER; a heap string is the header, a reference count and the text.
// A preallocated buffer is a heap string marked as such until it is promoted.
#pragma once

#include <atomic>
#include <cstdint>

#include "winstring.h"

namespace runtime {

enum string_flags : std::uint32_t { heap_string_flag = 0, reference_string_flag = 1, string_buffer_flag = 2 };

struct string_header {
    std::uint32_t flags;
    std::uint32_t length;  // UTF-16 units, without the terminating NUL
    const WCHAR* buffer;   // always NUL-terminated at [length]
};
static_assert(sizeof(string_header) <= sizeof(HSTRING_HEADER) && alignof(string_header) <= alignof(HSTRING_HEADER));

struct heap_string {
    string_header header;
    std::atomic<std::uint32_t> references;
    // The text and its NUL follow.
    WCHAR* text() noexcept { return reinterpret_cast<WCHAR*>(this + 1); }
};

inline const string_header* header_of(HSTRING string) noexcept {
    return reinterpret_cast<const string_header*>(string);
}

}  // namespace runtime
