#include "text/parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/json_value.h"
#include "model/parsed_document.h"
#include "model/parsed_parts.h"
#include "support/kept_objects.h"
#include "text/nesting_limit.h"
#include "text/number_text.h"

namespace platform::json {

namespace {

// A stack of records that copies them as the bytes they are.
class record_stack {
public:
    static_assert(std::is_trivially_copyable_v<record_draft>);

    std::size_t size() const noexcept { return m_size; }
    std::size_t capacity() const noexcept { return m_capacity; }
    std::span<const record_draft> records() const noexcept { return {m_records.get(), m_size}; }
    record_draft& operator[](std::size_t at) noexcept { return m_records[at]; }
    record_draft& front() noexcept { return m_records[0]; }

    record_draft& push() {
        if (m_size == m_capacity) grow(m_size + 1);
        record_draft& added = m_records[m_size++];
        added = record_draft();
        return added;
    }
    // Moves the records from `at` on to the end of `to`.
    void move_tail(std::size_t at, record_stack& to) {
        const std::size_t count = m_size - at;
        if (to.m_capacity - to.m_size < count) to.grow(to.m_size + count);
        record_draft* const moved = to.m_records.get() + to.m_size;
        for (std::size_t next = 0; next < count; ++next) moved[next] = m_records[at + next];
        to.m_size += count;
        m_size = at;
    }
    void clear() noexcept { m_size = 0; }
    void release() noexcept {
        m_records.reset();
        m_size = m_capacity = 0;
    }

private:
    void grow(std::size_t needed) {
        const std::size_t capacity = std::max<std::size_t>({needed, 2 * m_capacity, 16});
        auto records = std::make_unique_for_overwrite<record_draft[]>(capacity);
        std::copy_n(m_records.get(), m_size, records.get());
        m_records = std::move(records);
        m_capacity = capacity;
    }

    std::unique_ptr<record_draft[]> m_records;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The units of every name and string of a text, which are never more than the text's own: room
// for them all is made before the text is read, so that the reader writes them with no check.
class unit_buffer {
public:
    char16_t* room_for(std::size_t count) {
        if (count > m_capacity || !m_units) {
            m_units = std::make_unique_for_overwrite<char16_t[]>(count + 1);
            m_capacity = count;
        }
        return m_units.get();
    }
    std::size_t capacity() const noexcept { return m_capacity; }
    void release() noexcept {
        m_units.reset();
        m_capacity = 0;
    }

private:
    std::unique_ptr<char16_t[]> m_units;
    std::size_t m_capacity = 0;
};

// What a parse builds before the document: kept by the thread between parses, so that parsing
// a small text allocates only its document.
struct tree_scratch {
    record_stack pending;                             // the values of the containers still open, depth first
    record_stack placed;                              // the values of closed containers, each one's together
    std::array<std::uint32_t, kNestingLimit> open{};  // where each open container stands in `pending`
    std::size_t depth = 0;                            // how many are open
    unit_buffer unit_room;                            // every name and string
    std::u16string_view units;                        // what the reader wrote there
    std::uint32_t rooms = 0;

    void clear() noexcept {
        pending.clear();
        placed.clear();
        depth = 0;
        units = {};
        rooms = 0;
    }
    // A text that was large leaves no large buffers behind.
    void trim() noexcept {
        constexpr std::size_t kKeptRecords = 4096;
        if (placed.capacity() > kKeptRecords || pending.capacity() > kKeptRecords) {
            placed.release();
            pending.release();
        }
        if (unit_room.capacity() > 16 * kKeptRecords) unit_room.release();
    }
};

struct refusal {
    HRESULT code = S_OK;
    const char16_t* reason = nullptr;
};

constexpr refusal kNotJson{WEB_E_INVALID_JSON_STRING, u"the text is not valid JSON"};
constexpr refusal kOutOfRange{WEB_E_INVALID_JSON_NUMBER, u"a number in the text is out of the range of a double"};
constexpr refusal kTooDeep{WEB_E_INVALID_JSON_STRING, u"the text nests objects and arrays more than 512 deep"};

constexpr bool is_digit(char16_t unit) noexcept { return unit >= u'0' && unit <= u'9'; }
constexpr bool is_space(char16_t unit) noexcept {
    return unit == u' ' || unit == u'\n' || unit == u'\r' || unit == u'\t';
}
// Whether a unit stands for itself in a string: not a quote, a backslash or a control unit.
constexpr bool is_plain_unit(char16_t unit) noexcept { return unit >= 0x20 && unit != u'"' && unit != u'\\'; }

// The value of four hexadecimal digits, or -1.
int hex_value(const char16_t* digits) noexcept {
    int value = 0;
    for (int at = 0; at < 4; ++at) {
        const char16_t unit = digits[at];  // a NUL stops the loop before the units after it
        int digit;
        if (unit >= u'0' && unit <= u'9') {
            digit = unit - u'0';
        } else if (unit >= u'a' && unit <= u'f') {
            digit = unit - u'a' + 10;
        } else if (unit >= u'A' && unit <= u'F') {
            digit = unit - u'A' + 10;
        } else {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Whether an integer part is refused as out of range, as this library has always refused it: its
// digits, summed into a double once they pass 64 bits, reach a tenth of the largest double
// before their last digit. Only an integer part of 309 digits or more can, and it is refused
// whatever follows it, even an exponent that would bring the number back in range.
bool integer_part_too_long(const char16_t* digits, const char16_t* end, bool minus) noexcept {
    const std::uint64_t limit = minus ? 0x0CCCCCCCCCCCCCCCu : 0x1999999999999999u;
    const char16_t last = minus ? u'8' : u'5';
    std::uint64_t exact = 0;
    for (; digits != end; ++digits) {
        if (exact >= limit && (exact != limit || *digits > last)) break;
        exact = exact * 10 + static_cast<unsigned>(*digits - u'0');
    }
    double summed = static_cast<double>(exact);
    for (; digits != end; ++digits) {
        if (summed >= 1.7976931348623157e307) return true;
        summed = summed * 10 + (*digits - u'0');
    }
    return false;
}

// Reads JSON text into the records of `tree`, left to right, and stops at the first fault: a
// number out of range, nesting past the limit, or anything else that is not JSON, whichever comes
// first. The text is a string handle's, so a NUL follows its last unit: the reader stops at a NUL
// as at the end, never looks past one, and the text is JSON only if that NUL is the last.
//
// A container's values wait in `pending` until it closes; then they move to `placed` side by
// side, where the container's record points. Numbers are read from their text; zero is zero
// whatever its exponent.
class text_reader {
public:
    text_reader(std::u16string_view text, tree_scratch& tree)
        : m_at(text.data()),
          m_end(text.data() + text.size()),
          m_tree(tree),
          m_units(tree.unit_room.room_for(text.size())),
          m_written(m_units) {}

    refusal read() {
        const refusal refused = read_tree();
        m_tree.units = {m_units, written()};
        return refused;
    }

private:
    refusal read_tree() {
        bool value_due = true;
        for (;;) {
            if (value_due) {
                skip_space();
                const char16_t unit = *m_at;
                if (unit == u'{' || unit == u'[') {
                    if (m_tree.depth == kNestingLimit) return kTooDeep;
                    ++m_at;
                    start(unit == u'{' ? abi::JsonValueType_Object : abi::JsonValueType_Array);
                    skip_space();
                    if (*m_at == (m_in_object ? u'}' : u']')) {
                        ++m_at;
                        end();
                        value_due = false;
                    } else if (m_in_object && !read_name()) {
                        return kNotJson;
                    }
                    continue;
                }
                if (const refusal refused = read_scalar(unit); FAILED(refused.code)) return refused;
                value_due = false;
                continue;
            }
            skip_space();
            if (m_tree.depth == 0) return m_at == m_end ? refusal{} : kNotJson;
            const char16_t unit = *m_at;
            if (unit == u',') {
                ++m_at;
                if (m_in_object) {
                    skip_space();
                    if (!read_name()) return kNotJson;
                }
                value_due = true;
            } else if (unit == (m_in_object ? u'}' : u']')) {
                ++m_at;
                end();
            } else {
                return kNotJson;
            }
        }
    }

    void skip_space() noexcept {
        while (*m_at <= u' ' && is_space(*m_at)) ++m_at;
    }
    std::size_t written() const noexcept { return static_cast<std::size_t>(m_written - m_units); }

    // A member's name and its colon; the value is due next.
    bool read_name() {
        if (*m_at != u'"') return false;
        const auto offset = static_cast<std::uint32_t>(written());
        if (!read_string()) return false;
        m_name_offset = offset;
        m_name_length = static_cast<std::uint32_t>(written() - offset);
        skip_space();
        if (*m_at != u':') return false;
        ++m_at;
        return true;
    }

    refusal read_scalar(char16_t unit) {
        switch (unit) {
            case u'"': {
                const auto offset = static_cast<std::uint32_t>(written());
                if (!read_string()) return kNotJson;
                add(abi::JsonValueType_String).text = {offset, static_cast<std::uint32_t>(written() - offset)};
                return {};
            }
            case u't':
                if (!literal(u"rue")) return kNotJson;
                add(abi::JsonValueType_Boolean).flag = true;
                return {};
            case u'f':
                if (!literal(u"alse")) return kNotJson;
                add(abi::JsonValueType_Boolean).flag = false;
                return {};
            case u'n':
                if (!literal(u"ull")) return kNotJson;
                add(abi::JsonValueType_Null);
                return {};
            default: return read_number();
        }
    }

    // The rest of a literal after its first unit, compared unit by unit, so that it stops at a
    // NUL.
    template <std::size_t N>
    bool literal(const char16_t (&rest)[N]) noexcept {
        for (std::size_t at = 0; at + 1 < N; ++at) {
            if (m_at[at + 1] != rest[at]) return false;
        }
        m_at += N;
        return true;
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    refusal read_number() {
        const char16_t* const start = m_at;
        const bool minus = *m_at == u'-';
        if (minus) ++m_at;
        const char16_t* const digits = m_at;
        if (*m_at == u'0') {
            ++m_at;
        } else if (is_digit(*m_at)) {
            while (is_digit(*m_at)) ++m_at;
            if (m_at - digits >= 309 && integer_part_too_long(digits, m_at, minus)) return kOutOfRange;
        } else {
            return kNotJson;
        }
        if (*m_at == u'.') {
            ++m_at;
            if (!is_digit(*m_at)) return kNotJson;
            while (is_digit(*m_at)) ++m_at;
        }
        if (*m_at == u'e' || *m_at == u'E') {
            ++m_at;
            if (*m_at == u'+' || *m_at == u'-') ++m_at;
            if (!is_digit(*m_at)) return kNotJson;
            while (is_digit(*m_at)) ++m_at;
        }
        const auto number = platform::json::read_number({start, static_cast<std::size_t>(m_at - start)});
        if (!number) return kOutOfRange;
        add(abi::JsonValueType_Number).number = *number;
        return {};
    }

    // The units of the string that starts here, appended to the units.
    bool read_string() {
        ++m_at;  // the quote
        for (;;) {
            take_plain_run();
            const char16_t unit = *m_at;
            if (unit == u'"') {
                ++m_at;
                return true;
            }
            if (unit != u'\\' || !read_escape()) return false;  // a control unit, a NUL, or a bad escape
        }
    }

    // Copies the string's units up to the first that is not plain. No more units are written
    // than read, so that the eight written at once fit wherever eight are read.
    void take_plain_run() {
#if defined(__SSE2__)
        // Eight units at a time while eight of the text are left.
        const __m128i quote = _mm_set1_epi16(u'"');
        const __m128i backslash = _mm_set1_epi16(u'\\');
        const __m128i last_control = _mm_set1_epi16(0x1F);
        while (m_end - m_at >= 8) {
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m_written), eight);
            const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(eight, last_control), _mm_setzero_si128());
            const __m128i special =
                _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi16(eight, quote), _mm_cmpeq_epi16(eight, backslash)));
            if (const int found = _mm_movemask_epi8(special)) {
                const auto plain = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found)) / 2);
                m_at += plain;
                m_written += plain;
                return;
            }
            m_at += 8;
            m_written += 8;
        }
#endif
        while (is_plain_unit(*m_at)) *m_written++ = *m_at++;
    }

    // An escape: one of the eight short ones, or \uXXXX, where a leading surrogate must have its
    // trailing one in the escape right after it, and a trailing one alone is refused.
    bool read_escape() {
        char16_t unit;
        switch (m_at[1]) {
            case u'"': unit = u'"'; break;
            case u'\\': unit = u'\\'; break;
            case u'/': unit = u'/'; break;
            case u'b': unit = u'\b'; break;
            case u'f': unit = u'\f'; break;
            case u'n': unit = u'\n'; break;
            case u'r': unit = u'\r'; break;
            case u't': unit = u'\t'; break;
            case u'u': {
                const int code = hex_value(m_at + 2);
                if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) return false;
                m_at += 6;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (m_at[0] != u'\\' || m_at[1] != u'u') return false;
                    const int trailing = hex_value(m_at + 2);
                    if (trailing < 0xDC00 || trailing > 0xDFFF) return false;
                    m_at += 6;
                    *m_written++ = static_cast<char16_t>(code);
                    *m_written++ = static_cast<char16_t>(trailing);
                    return true;
                }
                *m_written++ = static_cast<char16_t>(code);
                return true;
            }
            default: return false;
        }
        m_at += 2;
        *m_written++ = unit;
        return true;
    }

    // A value of the innermost open container (named by the last name when that is an object).
    record_draft& add(abi::JsonValueType kind) {
        record_draft& value = m_tree.pending.push();
        value.kind = kind;
        if (m_in_object) {
            value.name_offset = m_name_offset;
            value.name_length = m_name_length;
        }
        return value;
    }

    void start(abi::JsonValueType kind) {
        add(kind).room = m_tree.rooms++;
        m_tree.open[m_tree.depth++] = static_cast<std::uint32_t>(m_tree.pending.size() - 1);
        m_in_object = kind == abi::JsonValueType_Object;
    }

    void end() {
        const std::uint32_t at = m_tree.open[--m_tree.depth];
        const auto first = static_cast<std::uint32_t>(m_tree.placed.size());
        m_tree.pending.move_tail(at + 1, m_tree.placed);
        m_tree.pending[at].children = {first, static_cast<std::uint32_t>(m_tree.placed.size() - first)};
        m_in_object =
            m_tree.depth != 0 && m_tree.pending[m_tree.open[m_tree.depth - 1]].kind == abi::JsonValueType_Object;
    }

    const char16_t* m_at;
    const char16_t* m_end;
    tree_scratch& m_tree;
    char16_t* const m_units;
    char16_t* m_written;
    std::uint32_t m_name_offset = 0;
    std::uint32_t m_name_length = 0;
    bool m_in_object = false;  // whether the innermost open container is an object
};

enum class accepted_top { any_value, object_only };

// The value of the records: a JsonValue for a scalar, else the root's wrapper in a new document.
held_value value_of(tree_scratch& tree) {
    const record_draft& root = tree.pending.front();
    switch (root.kind) {
        case abi::JsonValueType_Null: return held_value::own(JsonValue::null_value());
        case abi::JsonValueType_Boolean: return held_value::own(JsonValue::boolean_value(root.flag));
        case abi::JsonValueType_Number: return held_value::own(JsonValue::number_value(root.number));
        case abi::JsonValueType_String:
            return held_value::own(JsonValue::string_value(tree.units.substr(root.text.offset, root.text.length)));
        case abi::JsonValueType_Array:
        case abi::JsonValueType_Object: break;
    }
    parsed_document* document = parsed_document::create(tree.placed.records(), root, tree.units, tree.rooms);
    return held_value::take(document->reach(document->root()));  // a container's wrapper cannot fail
}

// The records of an object as the object of a new document, holding its one reference.
comkit::com_ptr<abi::IJsonObject> object_of(tree_scratch& tree) {
    parsed_document* document =
        parsed_document::create(tree.placed.records(), tree.pending.front(), tree.units, tree.rooms);
    return comkit::com_ptr<abi::IJsonObject>::attach(&document->object_of(document->root()));
}

// Reads the text with the thread's scratch; `make` makes the value of the records.
template <typename Value, typename Make>
outcome_of<Value> read_text(std::u16string_view text, accepted_top top, Make make) {
    const auto scratch = kept_objects<tree_scratch>::instance().borrow();
    scratch->clear();
    struct trimmed {
        tree_scratch& tree;
        ~trimmed() { tree.trim(); }
    } trim_after{*scratch};
    if (const refusal refused = text_reader(text, *scratch).read(); FAILED(refused.code)) {
        return {Value(), refused.code, refused.reason};
    }
    if (top == accepted_top::object_only && scratch->pending.front().kind != abi::JsonValueType_Object) {
        return {Value(), WEB_E_INVALID_JSON_STRING, u"the text holds no JSON object"};
    }
    return {make(*scratch)};
}

}  // namespace

parse_outcome parse(std::u16string_view text) {
    return read_text<held_value>(text, accepted_top::any_value, &value_of);
}

object_outcome parse_object(std::u16string_view text) {
    return read_text<comkit::com_ptr<abi::IJsonObject>>(text, accepted_top::object_only, &object_of);
}

}  // namespace platform::json
