/*
 * Converts between UTF-16 text in memory and the bytes kept in files, in both directions without
 * losing unpaired surrogates. The writer joins a proper surrogate pair into one code point and
 * encodes anything else unit by unit; the reader checks each sequence before it accepts it and
 * splits large code points into pairs again. The writer cannot fail, while the reader stops at the
 * first malformed sequence.
 */
#include "wtf8.h"

#include <cstdint>

namespace sysprops {

std::string to_file_text(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        // Only a high unit followed by a low one is joined, and ++i then consumes the low one:
        // D83D DE00 becomes 0x1F600, written F0 9F 98 80. A lone D800 stays as it is and takes the
        // three-byte branch: ED A0 80.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<std::u16string> from_file_text(std::string_view bytes, std::size_t& bad_at) {
    std::u16string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    // The bounds check makes a sequence cut off by the end of the input fail like any other
    // malformed one.
    auto continuation = [&](std::size_t at) { return at < bytes.size() && (unit(at) & 0xC0) == 0x80; };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned lead = unit(i);
        std::uint32_t c = 0;
        // Stays 0 unless a branch accepts the sequence. Leads C0 and C1 could only begin overlong
        // forms, and F5 and above would pass 0x10FFFF, so no branch takes them.
        std::size_t length = 0;
        if (lead < 0x80) {
            c = lead;
            length = 1;
        } else if (lead >= 0xC2 && lead < 0xE0 && continuation(i + 1)) {
            c = ((lead & 0x1Fu) << 6) | (unit(i + 1) & 0x3Fu);
            length = 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && continuation(i + 1) && continuation(i + 2)) {
            c = ((lead & 0x0Fu) << 12) | ((unit(i + 1) & 0x3Fu) << 6) | (unit(i + 2) & 0x3Fu);
            length = c < 0x800 ? 0 : 3;  // overlong
        } else if (lead >= 0xF0 && lead < 0xF5 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            c = ((lead & 0x07u) << 18) | ((unit(i + 1) & 0x3Fu) << 12) | ((unit(i + 2) & 0x3Fu) << 6) |
                (unit(i + 3) & 0x3Fu);
            // F4 90 80 80 decodes to 0x110000 and is refused here, although its lead byte is
            // allowed.
            length = c < 0x10000 || c > 0x10FFFF ? 0 : 4;  // overlong, or past the last code point
        }
        if (length == 0) {
            // The offset is that of the sequence's lead byte, even when a later byte is the one
            // that does not fit.
            bad_at = i;
            return std::nullopt;
        }
        i += length;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

}  // namespace sysprops
