#include "text/parser.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/json_value.h"
#include "model/parsed_document.h"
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

// The text of a string handle, which may hold a NUL anywhere, read with stretches hidden: the end
// is its length, and a NUL before the end reads as a NUL, which rapidjson takes for the end;
// parse checks where it stopped.
class bounded_stream {
public:
    using Ch = char16_t;

    explicit bounded_stream(std::u16string_view text, std::span<const hidden_span> hidden = {}) noexcept
        : m_text(text), m_hidden(hidden) {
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

    // A stream must have these; rapidjson writes only to streams that parse in place.
    Ch* PutBegin() { rapidjson_setup::break_expectation(); }
    void Put(Ch) { rapidjson_setup::break_expectation(); }
    void Flush() { rapidjson_setup::break_expectation(); }
    std::size_t PutEnd(Ch*) { rapidjson_setup::break_expectation(); }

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
class terminated_stream {
public:
    using Ch = char16_t;

    explicit terminated_stream(std::u16string_view text) noexcept : m_begin(text.data()), m_at(text.data()) {}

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

    Ch* PutBegin() { rapidjson_setup::break_expectation(); }
    void Put(Ch) { rapidjson_setup::break_expectation(); }
    void Flush() { rapidjson_setup::break_expectation(); }
    std::size_t PutEnd(Ch*) { rapidjson_setup::break_expectation(); }

private:
    const Ch* m_begin;
    const Ch* m_at;
};

// What a parse builds before the document: kept by the thread between parses, so that parsing
// a small text allocates only its document.
struct tree_scratch {
    std::vector<record_draft> pending;  // the values of the containers still open, depth first
    std::vector<record_draft> placed;   // the values of closed containers, each one's together
    std::vector<std::size_t> open;      // where each open container stands in `pending`
    std::u16string units;               // every name and string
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
            std::vector<record_draft>().swap(placed);
            std::vector<record_draft>().swap(pending);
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
    bool String(const Ch* text, rapidjson::SizeType length, bool) {
        add(abi::JsonValueType_String).text = {keep(text, length), length};
        return true;
    }
    bool Key(const Ch* text, rapidjson::SizeType length, bool) {
        m_name_offset = keep(text, length);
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

    std::uint32_t keep(const Ch* text, rapidjson::SizeType length) {
        const auto offset = static_cast<std::uint32_t>(m_tree.units.size());
        m_tree.units.append(text, length);
        return offset;
    }

    // A value of the innermost open container (named by the last key when that is an object).
    record_draft& add(abi::JsonValueType kind) {
        record_draft& value = m_tree.pending.emplace_back();
        value.kind = kind;
        if (!m_tree.open.empty() && m_tree.pending[m_tree.open.back()].kind == abi::JsonValueType_Object) {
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
        m_tree.open.push_back(m_tree.pending.size() - 1);
        return true;
    }

    bool end() {
        const std::size_t at = m_tree.open.back();
        m_tree.open.pop_back();
        const std::size_t first = m_tree.placed.size();
        m_tree.placed.insert(m_tree.placed.end(), m_tree.pending.begin() + static_cast<std::ptrdiff_t>(at + 1),
                             m_tree.pending.end());
        m_tree.pending.resize(at + 1);
        m_tree.pending[at].children = {static_cast<std::uint32_t>(first),
                                       static_cast<std::uint32_t>(m_tree.placed.size() - first)};
        return true;
    }

    const Stream& m_stream;
    tree_scratch& m_tree;
    std::uint32_t m_name_offset = 0;
    std::uint32_t m_name_length = 0;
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
    tree.placed.push_back(root);
    parsed_document* document = parsed_document::create(tree.placed, tree.units, tree.rooms);
    return held_value::take(document->reach(document->root()));  // a container's wrapper cannot fail
}

parse_outcome refused(HRESULT code, const char16_t* reason) { return {held_value(), code, reason}; }

constexpr auto kNotJson = u"the text is not valid JSON";
constexpr auto kOutOfRange = u"a number in the text is out of the range of a double";

// Reads the text from `stream` into `scratch`; the refusal, when rapidjson or the builder
// refused the text. `exponent_refused` tells that rapidjson itself refused a number for its
// exponent.
template <typename Stream>
std::optional<parse_outcome> read_into(Stream& stream, std::size_t size, rapidjson::GenericReader<utf16, utf16>& reader,
                                       tree_scratch& scratch, bool& exponent_refused) {
    // Iterative: no depth of text makes rapidjson recurse.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag;
    tree_builder builder(stream, scratch);
    rapidjson::ParseResult result;
    try {
        result = reader.Parse<kFlags>(stream, builder);
    } catch (const rapidjson_setup::expectation_broken&) {
        return refused(WEB_E_INVALID_JSON_STRING, kNotJson);
    }
    exponent_refused = result.Code() == rapidjson::kParseErrorNumberTooBig;
    if (builder.number_out_of_range() || exponent_refused) return refused(WEB_E_INVALID_JSON_NUMBER, kOutOfRange);
    if (builder.nested_too_deeply()) {
        return refused(WEB_E_INVALID_JSON_STRING, u"the text nests objects and arrays more than 512 deep");
    }
    if (result.IsError()) return refused(WEB_E_INVALID_JSON_STRING, kNotJson);
    if (stream.Tell() != size) return refused(WEB_E_INVALID_JSON_STRING, kNotJson);  // a NUL in the text
    return std::nullopt;
}

// One reading of the text (a string handle's, so with a NUL after it), with `hidden` not seen by
// rapidjson.
parse_outcome read_text(std::u16string_view text, accepted_top top, std::span<const hidden_span> hidden,
                        bool& exponent_refused) {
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
    std::optional<parse_outcome> refusal;
    if (hidden.empty()) {
        terminated_stream stream(text);
        refusal = read_into(stream, text.size(), state->reader, scratch, exponent_refused);
    } else {
        bounded_stream stream(text, hidden);
        refusal = read_into(stream, text.size(), state->reader, scratch, exponent_refused);
    }
    if (refusal) return std::move(*refusal);

    if (top == accepted_top::object_only && scratch.pending.front().kind != abi::JsonValueType_Object) {
        return refused(WEB_E_INVALID_JSON_STRING, u"the text holds no JSON object");
    }
    return {value_of(scratch)};
}

}  // namespace

parse_outcome parse(std::u16string_view text, accepted_top top) {
    bool exponent_refused = false;
    parse_outcome outcome = read_text(text, top, {}, exponent_refused);
    if (!exponent_refused) return outcome;
    // Rare: read once more with the exponents of zeros hidden (see exponents_of_zeros).
    const std::vector<hidden_span> hidden = exponents_of_zeros(text);
    if (hidden.empty()) return outcome;
    return read_text(text, top, hidden, exponent_refused);
}

}  // namespace platform::json
