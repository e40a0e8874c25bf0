#include "text/parser.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/json_value.h"
#include "model/parsed_document.h"
#include "model/parsed_parts.h"
#include "rapidjson_setup.h"
#include "support/kept_objects.h"
#include "text/nesting_limit.h"
#include "text/number_text.h"

namespace platform::json {

namespace {

using rapidjson_setup::utf16;

// Stretches of the text that the reader does not see: [begin, end), in order.
struct hidden_span {
    std::size_t begin;
    std::size_t end;
};

// rapidjson refuses a positive exponent above 308 minus the fraction's digits whatever the
// digits before it, and so refuses zero written with a large exponent ("0e400"), whose value is
// 0. The exponent digits after the first of each number whose digits before the exponent are
// all zeros: hiding them leaves the text as valid or invalid as it was, and the number's value
// is read from the whole text all the same.
std::vector<hidden_span> exponents_of_zeros(std::u16string_view text) {
    std::vector<hidden_span> hidden;
    const auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= u'0' && text[at] <= u'9'; };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        if (unit == u'"') {
            for (++at; at < text.size() && text[at] != u'"'; ++at) {
                if (text[at] == u'\\') ++at;
            }
            continue;
        }
        if (unit != u'-' && !digit(at)) continue;
        bool zero = true;
        std::size_t end = unit == u'-' ? at + 1 : at;
        for (; digit(end) || (end < text.size() && text[end] == u'.'); ++end) {
            if (text[end] != u'0' && text[end] != u'.') zero = false;
        }
        if (end < text.size() && (text[end] == u'e' || text[end] == u'E')) {
            ++end;
            if (end < text.size() && (text[end] == u'+' || text[end] == u'-')) ++end;
            const std::size_t first = end;
            while (digit(end)) ++end;
            if (zero && end > first + 1) hidden.push_back({first + 1, end});
        }
        at = end - 1;
    }
    return hidden;
}

// Whether a unit can be part of a number's text. Nothing that may stand before a number in JSON
// (a bracket, a comma, a colon, white space) can.
bool is_number_unit(char16_t unit) noexcept {
    return (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'+' || unit == u'.' || unit == u'e' ||
           unit == u'E';
}

// Where rapidjson writes a string's units as it reads them: straight into the parse's units, so
// that each is copied once (rapidjson's in-situ protocol, with the stream's own buffer as the
// destination). The handler takes the units off the end, where the string's NUL is last.
class units_sink {
public:
    using Ch = char16_t;
    explicit units_sink(std::u16string& units) noexcept : m_units(units) {}

    // The start is never read: a string's units are found from its length, at the end.
    Ch* PutBegin() noexcept {
        m_begin = m_units.size();
        return nullptr;
    }
    void Put(Ch unit) { m_units.push_back(unit); }
    void put_run(const Ch* units, std::size_t count) { m_units.append(units, count); }
    std::size_t PutEnd(Ch*) const noexcept { return m_units.size() - m_begin; }
    void Flush() noexcept {}

private:
    std::u16string& m_units;
    std::size_t m_begin = 0;
};

// Whether a unit stands for itself in a string: not a quote, a backslash or a control unit.
constexpr bool is_plain_unit(char16_t unit) noexcept { return unit >= 0x20 && unit != u'"' && unit != u'\\'; }

// The text of a string handle, which may hold a NUL anywhere, read with stretches hidden: the end
// is its length, and a NUL before the end reads as a NUL, which rapidjson takes for the end;
// parse checks where it stopped.
class bounded_stream : public units_sink {
public:
    bounded_stream(std::u16string_view text, std::u16string& units, std::span<const hidden_span> hidden) noexcept
        : units_sink(units), m_text(text), m_hidden(hidden) {
        skip_hidden();
    }

    Ch Peek() const noexcept { return m_at < m_text.size() ? m_text[m_at] : u'\0'; }
    Ch Take() noexcept {
        if (m_at >= m_text.size()) return u'\0';
        const Ch unit = m_text[m_at++];
        if (m_at == m_next_hidden) skip_hidden();
        return unit;
    }
    std::size_t Tell() const noexcept { return m_at; }

    // The number that ends where the stream stands.
    std::u16string_view number_just_read() const noexcept {
        std::size_t start = m_at;
        while (start > 0 && is_number_unit(m_text[start - 1])) --start;
        return m_text.substr(start, m_at - start);
    }

private:
    void skip_hidden() noexcept {
        if (!m_hidden.empty() && m_hidden.front().begin == m_at) {
            m_at = m_hidden.front().end;
            m_hidden = m_hidden.subspan(1);
        }
        m_next_hidden = m_hidden.empty() ? std::u16string_view::npos : m_hidden.front().begin;
    }

    std::u16string_view m_text;
    std::span<const hidden_span> m_hidden;
    std::size_t m_next_hidden = std::u16string_view::npos;
    std::size_t m_at = 0;
};

// The text of a string handle with nothing hidden. A string handle always has a NUL after its
// last unit, so that the text is read as rapidjson reads its own strings, with no bound to check;
// a NUL before the end stops rapidjson as the end does (the stream never moves past a NUL), and
// parse checks where it stopped.
class terminated_stream : public units_sink {
public:
    terminated_stream(std::u16string_view text, std::u16string& units) noexcept
        : units_sink(units), m_begin(text.data()), m_at(text.data()), m_end(text.data() + text.size()) {}

    Ch Peek() const noexcept { return *m_at; }
    Ch Take() noexcept {
        const Ch unit = *m_at;
        if (unit != u'\0') ++m_at;
        return unit;
    }
    std::size_t Tell() const noexcept { return static_cast<std::size_t>(m_at - m_begin); }

    std::u16string_view number_just_read() const noexcept {
        const Ch* start = m_at;
        while (start > m_begin && is_number_unit(start[-1])) --start;
        return {start, static_cast<std::size_t>(m_at - start)};
    }

    // Copies the units of a string up to its first unit that is not plain (the NUL after the
    // text is not), in one piece.
    void take_plain_run() {
        const Ch* end = m_at;
#if defined(__SSE2__)
        // Eight units at a time while eight of the text are left.
        const __m128i quote = _mm_set1_epi16(u'"');
        const __m128i backslash = _mm_set1_epi16(u'\\');
        const __m128i last_control = _mm_set1_epi16(0x1F);
        while (m_end - end >= 8) {
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end));
            const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(eight, last_control), _mm_setzero_si128());
            const __m128i special =
                _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi16(eight, quote), _mm_cmpeq_epi16(eight, backslash)));
            if (const int found = _mm_movemask_epi8(special)) {
                end += std::countr_zero(static_cast<unsigned>(found)) / 2;
                break;
            }
            end += 8;
        }
#endif
        while (is_plain_unit(*end)) ++end;
        put_run(m_at, static_cast<std::size_t>(end - m_at));
        m_at = end;
    }

private:
    const Ch* m_begin;
    const Ch* m_at;
    const Ch* m_end;
};

}  // namespace
}  // namespace platform::json

// rapidjson reads a string's plain run through this hook where it knows the stream; an explicit
// specialization lets it copy the run in one piece from the terminated text too.
RAPIDJSON_NAMESPACE_BEGIN
template <>
template <>
inline void GenericReader<rapidjson_setup::utf16, rapidjson_setup::utf16>::ScanCopyUnescapedString(
    platform::json::terminated_stream& is, platform::json::terminated_stream&) {
    is.take_plain_run();
}
RAPIDJSON_NAMESPACE_END

namespace platform::json {
namespace {

// A stack of records that copies them as the bytes they are.
class record_stack {
public:
    static_assert(std::is_trivially_copyable_v<record_draft>);

    std::size_t size() const noexcept { return m_size; }
    std::size_t capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }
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
        std::copy_n(m_records.get() + at, count, to.m_records.get() + to.m_size);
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

// What a parse builds before the document: kept by the thread between parses, so that parsing
// a small text allocates only its document.
struct tree_scratch {
    record_stack pending;             // the values of the containers still open, depth first
    record_stack placed;              // the values of closed containers, each one's together
    std::vector<std::uint32_t> open;  // where each open container stands in `pending`
    std::u16string units;             // every name and string
    std::uint32_t rooms = 0;

    void clear() noexcept {
        pending.clear();
        placed.clear();
        open.clear();
        units.clear();
        rooms = 0;
    }
    // A text that was large leaves no large buffers behind.
    void trim() noexcept {
        constexpr std::size_t kKeptRecords = 4096;
        if (placed.capacity() > kKeptRecords || pending.capacity() > kKeptRecords) {
            placed.release();
            pending.release();
        }
        if (units.capacity() > 16 * kKeptRecords) std::u16string().swap(units);
    }
};

// Builds the records from rapidjson's events. A container's values wait in `pending` until it
// closes; then they move to `placed` side by side, where the container's record points.
//
// Numbers are read again from their text, whatever rapidjson made of them: its conversion lets
// an underflow pass as zero, and reads "-0" as the integer 0.
template <typename Stream>
class tree_builder : public rapidjson::BaseReaderHandler<utf16, tree_builder<Stream>> {
public:
    using Ch = char16_t;
    tree_builder(const Stream& stream, tree_scratch& scratch) noexcept : m_stream(stream), m_tree(scratch) {}

    bool Null() {
        add(abi::JsonValueType_Null);
        return true;
    }
    bool Bool(bool flag) {
        add(abi::JsonValueType_Boolean).flag = flag;
        return true;
    }
    bool Int(int) { return number(); }
    bool Uint(unsigned) { return number(); }
    bool Int64(std::int64_t) { return number(); }
    bool Uint64(std::uint64_t) { return number(); }
    bool Double(double) { return number(); }
    // A string's units are already the last of the units, its NUL after them (units_sink).
    bool String(const Ch*, rapidjson::SizeType length, bool) {
        add(abi::JsonValueType_String).text = {kept(length), length};
        return true;
    }
    bool Key(const Ch*, rapidjson::SizeType length, bool) {
        m_name_offset = kept(length);
        m_name_length = length;
        return true;
    }
    bool StartObject() { return start(abi::JsonValueType_Object); }
    bool EndObject(rapidjson::SizeType) { return end(); }
    bool StartArray() { return start(abi::JsonValueType_Array); }
    bool EndArray(rapidjson::SizeType) { return end(); }

    bool number_out_of_range() const noexcept { return m_number_out_of_range; }
    bool nested_too_deeply() const noexcept { return m_too_deep; }

private:
    bool number() {
        const auto number = read_number(m_stream.number_just_read());
        if (!number) {
            m_number_out_of_range = true;
            return false;
        }
        add(abi::JsonValueType_Number).number = *number;
        return true;
    }

    // Where the string just read begins in the units, its NUL dropped.
    std::uint32_t kept(rapidjson::SizeType length) noexcept {
        m_tree.units.pop_back();
        return static_cast<std::uint32_t>(m_tree.units.size() - length);
    }

    // A value of the innermost open container (named by the last key when that is an object).
    record_draft& add(abi::JsonValueType kind) {
        record_draft& value = m_tree.pending.push();
        value.kind = kind;
        if (m_in_object) {
            value.name_offset = m_name_offset;
            value.name_length = m_name_length;
        }
        return value;
    }

    bool start(abi::JsonValueType kind) {
        if (m_tree.open.size() == kNestingLimit) {
            m_too_deep = true;
            return false;
        }
        add(kind).room = m_tree.rooms++;
        m_tree.open.push_back(static_cast<std::uint32_t>(m_tree.pending.size() - 1));
        m_in_object = kind == abi::JsonValueType_Object;
        return true;
    }

    bool end() {
        const std::uint32_t at = m_tree.open.back();
        m_tree.open.pop_back();
        const auto first = static_cast<std::uint32_t>(m_tree.placed.size());
        m_tree.pending.move_tail(at + 1, m_tree.placed);
        m_tree.pending[at].children = {first, static_cast<std::uint32_t>(m_tree.placed.size() - first)};
        m_in_object = !m_tree.open.empty() && m_tree.pending[m_tree.open.back()].kind == abi::JsonValueType_Object;
        return true;
    }

    const Stream& m_stream;
    tree_scratch& m_tree;
    std::uint32_t m_name_offset = 0;
    std::uint32_t m_name_length = 0;
    bool m_in_object = false;  // whether the innermost open container is an object
    bool m_number_out_of_range = false;
    bool m_too_deep = false;
};

// The value of the records: a JsonValue for a scalar, else the root's wrapper in a new document.
held_value value_of(tree_scratch& tree) {
    const record_draft& root = tree.pending.front();
    switch (root.kind) {
        case abi::JsonValueType_Null: return held_value::own(JsonValue::null_value());
        case abi::JsonValueType_Boolean: return held_value::own(JsonValue::boolean_value(root.flag));
        case abi::JsonValueType_Number: return held_value::own(JsonValue::number_value(root.number));
        case abi::JsonValueType_String:
            return held_value::own(
                JsonValue::string_value(std::u16string_view(tree.units).substr(root.text.offset, root.text.length)));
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

struct refusal {
    HRESULT code = S_OK;
    const char16_t* reason = nullptr;
};

constexpr auto kNotJson = u"the text is not valid JSON";
constexpr auto kOutOfRange = u"a number in the text is out of the range of a double";

// Reads the text from `stream` into `scratch`; the refusal, when rapidjson or the builder
// refused the text. `exponent_refused` tells that rapidjson itself refused a number for its
// exponent.
template <typename Stream>
refusal read_into(Stream& stream, std::size_t size, rapidjson::GenericReader<utf16, utf16>& reader,
                  tree_scratch& scratch, bool& exponent_refused) {
    // Iterative: no depth of text makes rapidjson recurse. In situ: strings go to the units as
    // they are read (units_sink), the text is never written.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag;
    tree_builder builder(stream, scratch);
    rapidjson::ParseResult result;
    try {
        result = reader.Parse<kFlags>(stream, builder);
    } catch (const rapidjson_setup::expectation_broken&) {
        return {WEB_E_INVALID_JSON_STRING, kNotJson};
    }
    exponent_refused = result.Code() == rapidjson::kParseErrorNumberTooBig;
    if (builder.number_out_of_range() || exponent_refused) return {WEB_E_INVALID_JSON_NUMBER, kOutOfRange};
    if (builder.nested_too_deeply()) {
        return {WEB_E_INVALID_JSON_STRING, u"the text nests objects and arrays more than 512 deep"};
    }
    if (result.IsError()) return {WEB_E_INVALID_JSON_STRING, kNotJson};
    if (stream.Tell() != size) return {WEB_E_INVALID_JSON_STRING, kNotJson};  // a NUL in the text
    return {};
}

// One reading of the text (a string handle's, so with a NUL after it), with `hidden` not seen by
// rapidjson; `make` makes the value of the records.
template <typename Value, typename Make>
outcome_of<Value> read_text(std::u16string_view text, accepted_top top, std::span<const hidden_span> hidden,
                            bool& exponent_refused, Make make) {
    // Kept between parses, the reader too: it keeps its stack.
    struct parse_state {
        tree_scratch scratch;
        rapidjson::GenericReader<utf16, utf16> reader;
    };
    const auto state = kept_objects<parse_state>::instance().borrow();
    tree_scratch& scratch = state->scratch;
    scratch.clear();
    struct trimmed {
        tree_scratch& tree;
        ~trimmed() { tree.trim(); }
    } trim_after{scratch};
    refusal refused;
    if (hidden.empty()) {
        terminated_stream stream(text, scratch.units);
        refused = read_into(stream, text.size(), state->reader, scratch, exponent_refused);
    } else {
        bounded_stream stream(text, scratch.units, hidden);
        refused = read_into(stream, text.size(), state->reader, scratch, exponent_refused);
    }
    if (FAILED(refused.code)) return {Value(), refused.code, refused.reason};

    if (top == accepted_top::object_only && scratch.pending.front().kind != abi::JsonValueType_Object) {
        return {Value(), WEB_E_INVALID_JSON_STRING, u"the text holds no JSON object"};
    }
    return {make(scratch)};
}

template <typename Value, typename Make>
outcome_of<Value> parse_with(std::u16string_view text, accepted_top top, Make make) {
    bool exponent_refused = false;
    outcome_of<Value> outcome = read_text<Value>(text, top, {}, exponent_refused, make);
    if (!exponent_refused) return outcome;
    // Rare: read once more with the exponents of zeros hidden (see exponents_of_zeros).
    const std::vector<hidden_span> hidden = exponents_of_zeros(text);
    if (hidden.empty()) return outcome;
    return read_text<Value>(text, top, hidden, exponent_refused, make);
}

}  // namespace

parse_outcome parse(std::u16string_view text, accepted_top top) { return parse_with<held_value>(text, top, &value_of); }

object_outcome parse_object(std::u16string_view text) {
    return parse_with<comkit::com_ptr<abi::IJsonObject>>(text, accepted_top::object_only, &object_of);
}

}  // namespace platform::json
