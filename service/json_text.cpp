#include "json_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "rapidjson_setup.h"

namespace sysprops::json {
namespace {

using rapidjson_setup::expectation_broken;
using rapidjson_setup::utf16;

// A UTF-16 text read where it lies, bounded by its length (rapidjson's own streams would stop at
// the first NUL). The tokenizer is run as for a text decoded in place, which hands each string's
// decoding to the stream and uses none of its own stacks; this stream decodes a string into a
// string of its own, which the tree then takes as it is: the text is never copied whole, nor a
// string's units a second time.
class text_stream {
public:
    using Ch = char16_t;
    explicit text_stream(std::u16string_view text)
        : m_begin(text.data()), m_at(m_begin), m_end(m_begin + text.size()) {}

    Ch Peek() const { return m_at == m_end ? Ch(0) : *m_at; }
    Ch Take() { return m_at == m_end ? Ch(0) : *m_at++; }
    std::size_t Tell() const { return static_cast<std::size_t>(m_at - m_begin); }
    bool at_end() const { return m_at == m_end; }

    // The tokenizer hands the handler the start it got here, which a growing string cannot
    // promise: the handler takes the decoded units from take_decoded() instead.
    Ch* PutBegin() {
        m_decoded.clear();
        return nullptr;
    }
    void Put(Ch c) { m_decoded.push_back(c); }
    void Flush() {}
    std::size_t PutEnd(Ch*) const { return m_decoded.size(); }

    // The string just decoded, `length` units (the tokenizer's closing NUL dropped).
    std::u16string take_decoded(std::size_t length) {
        m_decoded.resize(length);
        return std::move(m_decoded);
    }

    // Takes the run of units ahead that a string holds as they are, in one step: a long string
    // is then read a vector at a time, not unit by unit through Peek, Take and Put. A run that
    // ends the string makes room for the tokenizer's closing NUL too.
    void take_plain_run() {
        const std::size_t plain = plain_prefix(m_at, m_end);
        if (plain == 0) return;
        if (m_at + plain != m_end && m_at[plain] == u'"') m_decoded.reserve(m_decoded.size() + plain + 1);
        m_decoded.append(m_at, plain);
        m_at += plain;
    }

private:
    static bool is_plain(Ch unit) noexcept { return unit >= 0x20 && unit != u'"' && unit != u'\\'; }
    // How many units from `at` need no decoding: eight at a time where the processor has SSE2
    // (every x86-64 one), else one at a time.
    static std::size_t plain_prefix(const Ch* at, const Ch* end) noexcept {
        const Ch* const from = at;
#if defined(__SSE2__)
        const __m128i below_space = _mm_set1_epi16(0x1F);
        const __m128i quote = _mm_set1_epi16(u'"');
        const __m128i backslash = _mm_set1_epi16(u'\\');
        for (; end - at >= 8; at += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            // A unit below 0x20 is one that saturates to zero when 0x1F is taken from it.
            const __m128i special =
                _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(units, below_space), _mm_setzero_si128()),
                             _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)));
            if (const int found = _mm_movemask_epi8(special)) {
                return static_cast<std::size_t>(at - from) +
                       static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found))) / 2;
            }
        }
#endif
        while (at != end && is_plain(*at)) ++at;
        return static_cast<std::size_t>(at - from);
    }

    const Ch* m_begin;
    const Ch* m_at;
    const Ch* m_end;
    std::u16string m_decoded;
};

}  // namespace
}  // namespace sysprops::json

// rapidjson reads the unescaped run of a string through this hook where it knows the stream
// (its own in-memory ones); an explicit specialization lets it do so on this one too.
RAPIDJSON_NAMESPACE_BEGIN
template <>
template <>
inline void GenericReader<sysprops::json::utf16, sysprops::json::utf16>::ScanCopyUnescapedString(
    sysprops::json::text_stream& is, sysprops::json::text_stream&) {
    is.take_plain_run();
}
RAPIDJSON_NAMESPACE_END

namespace sysprops::json {
namespace {

// Builds the tree from the tokenizer's events, refusing nesting past max_depth. Every event
// comes right after its token, so the stream's position is where the token ends, and the token
// began at the first character after the previous one that is not white space or punctuation.
class tree_builder : public rapidjson::BaseReaderHandler<utf16, tree_builder> {
public:
    tree_builder(std::u16string_view text, text_stream& stream) : m_text(text), m_stream(stream) {}

    bool Null() { return put(value{}); }
    bool Bool(bool b) {
        value v;
        v.type = value::kind::boolean;
        v.boolean = b;
        return put(std::move(v));
    }
    bool Int(int n) { return number(n); }
    bool Uint(unsigned n) { return number(n); }
    bool Int64(std::int64_t n) { return number(static_cast<double>(n)); }
    bool Uint64(std::uint64_t n) { return number(static_cast<double>(n)); }
    // rapidjson lets a few numbers past the double's range through as infinities (21e308); they
    // are refused as the ones it catches, since a saved infinity would be no JSON number.
    bool Double(double n) {
        const double read = exact(n);
        if (!std::isfinite(read)) throw expectation_broken("Number too big to be stored in double.");
        return number(read);
    }
    bool String(const Ch*, rapidjson::SizeType length, bool) {
        value v;
        v.type = value::kind::string;
        v.string = m_stream.take_decoded(length);
        return put(std::move(v));
    }
    bool Key(const Ch*, rapidjson::SizeType length, bool) {
        m_open.back().names.push_back(m_stream.take_decoded(length));
        m_after_token = m_stream.Tell();
        return true;
    }
    bool StartObject() { return open(value::kind::object); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(value::kind::array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    std::optional<value> result() && { return std::move(m_result); }

private:
    // rapidjson's quick conversion can miss the nearest double by a few units in the last place,
    // and its exact one needs its internal stack; the token's own text, read again, is exact, so
    // that a saved profile reads back to the numbers it was saved with.
    double exact(double quick) const {
        const std::size_t begin = token_begin(), end = m_stream.Tell();
        std::string digits;
        for (std::size_t i = begin; i < end && i < m_text.size(); ++i) {
            if (m_text[i] > 0x7F) return quick;
            digits += static_cast<char>(m_text[i]);
        }
        double read = quick;
        const auto [stop, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), read);
        return failure == std::errc() && stop == digits.data() + digits.size() ? read : quick;
    }
    bool number(double n) {
        value v;
        v.type = value::kind::number;
        v.number = n;
        return put(std::move(v));
    }
    bool open(value::kind type) {
        if (m_open.size() >= static_cast<std::size_t>(max_depth)) return false;  // ends the parse
        value& opened = m_open.emplace_back();
        opened.type = type;
        opened.begin = m_stream.Tell() - 1;  // the bracket just taken
        m_after_token = m_stream.Tell();
        return true;
    }
    bool close() {
        value done = std::move(m_open.back());
        m_open.pop_back();
        done.end = m_stream.Tell();
        m_after_token = done.end;
        return place(std::move(done));
    }
    bool put(value v) {
        v.begin = token_begin();
        v.end = m_stream.Tell();
        m_after_token = v.end;
        return place(std::move(v));
    }
    std::size_t token_begin() const {
        std::size_t at = m_after_token;
        while (at < m_text.size() && is_between_tokens(m_text[at])) ++at;
        return at;
    }
    static bool is_between_tokens(char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u':' || c == u',';
    }
    bool place(value v) {
        if (m_open.empty()) {
            m_result = std::move(v);
        } else if (m_open.back().type == value::kind::array) {
            m_open.back().items.push_back(std::move(v));
        } else {
            m_open.back().members.push_back(std::move(v));
        }
        return true;
    }

    std::u16string_view m_text;
    text_stream& m_stream;
    std::size_t m_after_token = 0;
    std::vector<value> m_open;  // the containers begun and not yet ended
    std::optional<value> m_result;
};

}  // namespace

const value* value::member(std::u16string_view name, kind wanted) const {
    if (type != kind::object) return nullptr;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return members[i].type == wanted ? &members[i] : nullptr;
    }
    return nullptr;
}

bool value::has_member(std::u16string_view name) const {
    for (const auto& n : names) {
        if (n == name) return true;
    }
    return false;
}

std::optional<value> parse(std::u16string_view text, parse_error* error) {
    // The request of every command without arguments, read without setting up the tokenizer.
    if (text == u"{}") {
        value empty;
        empty.type = value::kind::object;
        empty.end = text.size();
        return empty;
    }
    text_stream stream(text);
    tree_builder builder(text, stream);
    rapidjson::GenericReader<utf16, utf16> reader;
    auto refuse = [&](std::size_t offset, std::string reason) -> std::optional<value> {
        if (error) *error = {offset, std::move(reason)};
        return std::nullopt;
    };
    try {
        const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseInsituFlag>(stream, builder);
        if (result.Code() == rapidjson::kParseErrorTermination) {
            return refuse(result.Offset(), "nested deeper than " + std::to_string(max_depth) + " levels");
        }
        if (result.IsError()) return refuse(result.Offset(), rapidjson::GetParseError_En(result.Code()));
        if (!stream.at_end()) return refuse(stream.Tell(), "text after the JSON value");
    } catch (const expectation_broken& e) {
        return refuse(stream.Tell(), e.what());
    }
    return std::move(builder).result();
}

void writer::new_line(int depth) {
    if (!m_pretty) return;
    m_text += u'\n';
    m_text.append(static_cast<std::size_t>(2 * depth), u' ');
}

void writer::separate() {
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (!m_first) m_text += u',';
    if (m_depth > 0) new_line(m_depth);
    m_first = false;
}

void writer::close(char16_t bracket) {
    --m_depth;
    if (!m_first) new_line(m_depth);  // an empty container stays on its line
    m_text += bracket;
    m_first = false;
}

writer& writer::begin_object() {
    separate();
    m_text += u'{';
    ++m_depth;
    m_first = true;
    return *this;
}
writer& writer::end_object() {
    close(u'}');
    return *this;
}
writer& writer::begin_array() {
    separate();
    m_text += u'[';
    ++m_depth;
    m_first = true;
    return *this;
}
writer& writer::end_array() {
    close(u']');
    return *this;
}
writer& writer::key(std::u16string_view name) {
    string(name);
    m_text += m_pretty ? u": " : u":";
    m_after_key = true;
    return *this;
}

writer& writer::string(std::u16string_view text) {
    separate();
    m_text += u'"';
    // Every unit but these as it is, an unpaired surrogate too.
    const auto plain = [](char16_t c) { return c >= 0x20 && c != u'"' && c != u'\\'; };
    while (!text.empty()) {
        // A run that needs no escape goes in one step.
        std::size_t run = 0;
        while (run < text.size() && plain(text[run])) ++run;
        m_text.append(text.substr(0, run));
        text.remove_prefix(run);
        if (text.empty()) break;
        const char16_t c = text.front();
        text.remove_prefix(1);
        switch (c) {
            case u'"': m_text += u"\\\""; break;
            case u'\\': m_text += u"\\\\"; break;
            case u'\n': m_text += u"\\n"; break;
            case u'\r': m_text += u"\\r"; break;
            case u'\t': m_text += u"\\t"; break;
            case u'\b': m_text += u"\\b"; break;
            case u'\f': m_text += u"\\f"; break;
            default: {  // another control character
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
                for (const char* e = escape; *e; ++e) m_text += static_cast<char16_t>(*e);
            }
        }
    }
    m_text += u'"';
    return *this;
}

writer& writer::number(double n) {
    char digits[32];
    if (std::trunc(n) == n && std::fabs(n) < 9.0e15) {
        std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
    } else if (std::isfinite(n)) {
        std::snprintf(digits, sizeof digits, "%.17g", n);
    } else {
        std::snprintf(digits, sizeof digits, "null");  // JSON has no infinities
    }
    return raw(std::u16string(digits, digits + std::char_traits<char>::length(digits)));
}

writer& writer::boolean(bool b) { return raw(b ? u"true" : u"false"); }

writer& writer::raw(std::u16string_view json) {
    separate();
    m_text += json;
    return *this;
}

}  // namespace sysprops::json
