/*
 * Transcodes between UTF-8 and UTF-16 in one pass: each direction decodes a code point, puts
 * U+FFFD in place of what is ill-formed, and hands it to a sink that encodes and counts it. A sink
 * goes on counting when its buffer is null or full, so the same function both measures and writes.
 * The count returned is therefore what the whole input needs, and a caller finds truncation by
 * comparing it with the capacity. No terminating NUL is added.
 */
#include "text/utf.h"

#include <cstdint>

namespace runtime {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The well-formed byte sequences of UTF-8: a lead byte fixes the length and the range of the
// second byte; every later byte is 80..BF.
struct lead_rule {
    int trailing;  // -1: never a lead byte
    std::uint8_t second_low, second_high;
};

// The narrowed second-byte ranges also shut out overlong forms: C0 and C1 could only encode values
// below 0x80, E0 80..9F below 0x800 and F0 80..8F below 0x10000. The decoder thus needs no check
// of the finished value.
lead_rule rule_of(std::uint8_t lead) noexcept {
    if (lead < 0x80) return {0, 0, 0};
    if (lead < 0xC2) return {-1, 0, 0};
    if (lead < 0xE0) return {1, 0x80, 0xBF};
    if (lead == 0xE0) return {2, 0xA0, 0xBF};
    if (lead == 0xED) return {2, 0x80, 0x9F};  // no surrogates
    if (lead < 0xF0) return {2, 0x80, 0xBF};
    if (lead == 0xF0) return {3, 0x90, 0xBF};
    if (lead < 0xF4) return {3, 0x80, 0xBF};
    if (lead == 0xF4) return {3, 0x80, 0x8F};  // nothing above U+10FFFF
    return {-1, 0, 0};
}

class sink16 {
public:
    sink16(char16_t* out, std::size_t capacity) noexcept : m_out(out), m_capacity(capacity) {}
    void put(char32_t c) noexcept {
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
            // give DE00.
            c -= 0x10000;
            unit(static_cast<char16_t>(0xD800 + (c >> 10)));
            unit(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(c));
        }
    }
    std::size_t count() const noexcept { return m_count; }

private:
    void unit(char16_t u) noexcept {
        // Capacity is tested per unit, so a buffer that is too short can end in half a surrogate
        // pair.
        if (m_out && m_count < m_capacity) m_out[m_count] = u;
        ++m_count;
    }
    char16_t* m_out;
    std::size_t m_capacity;
    std::size_t m_count = 0;
};

class sink8 {
public:
    sink8(char* out, std::size_t capacity) noexcept : m_out(out), m_capacity(capacity) {}
    void put(char32_t c) noexcept {
        if (c < 0x80) {
            unit(c);
        } else if (c < 0x800) {
            unit(0xC0 | (c >> 6));
            unit(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC becomes E2 82 AC: 4, 6 and 6 bits from the top down.
            unit(0xE0 | (c >> 12));
            unit(0x80 | ((c >> 6) & 0x3F));
            unit(0x80 | (c & 0x3F));
        } else {
            unit(0xF0 | (c >> 18));
            unit(0x80 | ((c >> 12) & 0x3F));
            unit(0x80 | ((c >> 6) & 0x3F));
            unit(0x80 | (c & 0x3F));
        }
    }
    std::size_t count() const noexcept { return m_count; }

private:
    void unit(char32_t byte) noexcept {
        if (m_out && m_count < m_capacity) m_out[m_count] = static_cast<char>(static_cast<std::uint8_t>(byte));
        ++m_count;
    }
    char* m_out;
    std::size_t m_capacity;
    std::size_t m_count = 0;
};

}  // namespace

transcoded utf8_to_utf16(std::string_view in, char16_t* out, std::size_t capacity) noexcept {
    sink16 sink(out, capacity);
    bool ill_formed = false;
    std::size_t at = 0;
    while (at < in.size()) {
        const auto lead = static_cast<std::uint8_t>(in[at++]);
        const lead_rule rule = rule_of(lead);
        if (rule.trailing == 0) {
            sink.put(lead);
            continue;
        }
        if (rule.trailing < 0) {
            ill_formed = true;
            sink.put(kReplacement);
            continue;
        }
        // Keeps the payload bits of the lead byte: mask 0x1F, 0x0F or 0x07 for one, two or three
        // trailing bytes.
        char32_t c = lead & (0x3F >> rule.trailing);
        int taken = 0;
        for (; taken < rule.trailing && at < in.size(); ++taken) {
            const auto next = static_cast<std::uint8_t>(in[at]);
            const std::uint8_t low = taken == 0 ? rule.second_low : 0x80;
            const std::uint8_t high = taken == 0 ? rule.second_high : 0xBF;
            // The byte is not consumed, so E2 82 41 yields one U+FFFD and then the letter A.
            if (next < low || next > high) break;  // this byte starts the next sequence
            c = (c << 6) | (next & 0x3F);
            ++at;
        }
        // Reached with too few bytes also when the input ends inside a sequence. For ED A0 80 the
        // second byte is already refused, so each of the three bytes becomes its own U+FFFD.
        if (taken < rule.trailing) {
            ill_formed = true;
            c = kReplacement;  // the maximal subpart read so far
        }
        sink.put(c);
    }
    return {sink.count(), ill_formed};
}

transcoded utf16_to_utf8(std::u16string_view in, char* out, std::size_t capacity) noexcept {
    sink8 sink(out, capacity);
    bool ill_formed = false;
    for (std::size_t at = 0; at < in.size(); ++at) {
        char32_t c = in[at];
        if (c >= 0xD800 && c <= 0xDBFF && at + 1 < in.size() && in[at + 1] >= 0xDC00 && in[at + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the ++at consumes the low
            // surrogate, which would otherwise be read again as a lone one.
            c = 0x10000 + ((c - 0xD800) << 10) + (in[++at] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            ill_formed = true;
            c = kReplacement;
        }
        sink.put(c);
    }
    return {sink.count(), ill_formed};
}

std::u16string to_utf16(std::string_view in) {
    // The first pass gives the exact size, so the second pass over the same input drops nothing.
    std::u16string text(utf8_to_utf16(in, nullptr, 0).units, u'\0');
    utf8_to_utf16(in, text.data(), text.size());
    return text;
}

std::string to_utf8(std::u16string_view in) {
    std::string text(utf16_to_utf8(in, nullptr, 0).units, '\0');
    utf16_to_utf8(in, text.data(), text.size());
    return text;
}

}  // namespace runtime
