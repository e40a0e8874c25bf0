// UTF-8 and UTF-16 transcoding. Ill-formed input becomes U+FFFD, one per maximal ill-formed
// subpart of UTF-8 and one per lone surrogate of UTF-16; a strict caller learns of it instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runtime {

struct transcoded {
    std::size_t units = 0;  // output units that the whole input needs
    bool ill_formed = false;
};

// Writes at most `capacity` units to `out` (which may be null to only count).
transcoded utf8_to_utf16(std::string_view in, char16_t* out, std::size_t capacity) noexcept;
transcoded utf16_to_utf8(std::u16string_view in, char* out, std::size_t capacity) noexcept;

// Whole-string forms for the runtime's own use (file names, messages).
std::u16string to_utf16(std::string_view in);
std::string to_utf8(std::u16string_view in);

}  // namespace runtime
