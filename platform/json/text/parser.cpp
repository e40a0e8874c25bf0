#include "text/parser.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/json_array.h"
#include "model/json_object.h"
#include "model/json_value.h"
#include "text/nesting_limit.h"
#include "text/number_text.h"
#include "text/rapidjson_setup.h"

namespace platform::json {

namespace {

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

// The text of a string handle, which may hold a NUL anywhere: the end is its length, and a NUL
// before the end reads as a NUL, which rapidjson takes for the end; parse checks where it stopped.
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

    // The number that ends where the stream stands. Nothing that may stand before a number in
    // JSON (a bracket, a comma, a colon, white space) can be part of one.
    std::u16string_view number_just_read() const noexcept {
        std::size_t start = m_at;
        while (start > 0 && is_number_unit(m_text[start - 1])) --start;
        return m_text.substr(start, m_at - start);
    }

    // A stream must have these; rapidjson writes only to streams that parse in place.
    Ch* PutBegin() { break_rapidjson_expectation(); }
    void Put(Ch) { break_rapidjson_expectation(); }
    void Flush() { break_rapidjson_expectation(); }
    std::size_t PutEnd(Ch*) { break_rapidjson_expectation(); }

private:
    static bool is_number_unit(Ch unit) noexcept {
        return (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'+' || unit == u'.' || unit == u'e' ||
               unit == u'E';
    }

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

// Builds the tree from rapidjson's events. Every container is put into its parent (or becomes
// the root) as soon as it opens, so a refused text leaves nothing behind but the tree, which
// releases itself.
//
// Numbers are read again from their text, whatever rapidjson made of them: its conversion lets
// an underflow pass as zero, and reads "-0" as the integer 0.
class tree_builder : public rapidjson::BaseReaderHandler<utf16, tree_builder> {
public:
    explicit tree_builder(const bounded_stream& stream) noexcept : m_stream(stream) {}

    bool Null() { return add(held_value::own(JsonValue::null_value())); }
    bool Bool(bool flag) { return add(held_value::own(JsonValue::boolean_value(flag))); }
    bool Int(int) { return number(); }
    bool Uint(unsigned) { return number(); }
    bool Int64(std::int64_t) { return number(); }
    bool Uint64(std::uint64_t) { return number(); }
    bool Double(double) { return number(); }
    bool String(const Ch* text, rapidjson::SizeType length, bool) {
        return add(held_value::own(JsonValue::string_value(std::u16string(text, length))));
    }
    bool Key(const Ch* text, rapidjson::SizeType length, bool) {
        m_name.assign(text, length);
        return true;
    }
    bool StartObject() {
        if (m_open.size() == kNestingLimit) return too_deep();
        const auto object = comkit::make_self<JsonObject>();
        add(held_value::own(object));
        m_open.push_back({object.get(), nullptr});
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        m_open.pop_back();
        return true;
    }
    bool StartArray() {
        if (m_open.size() == kNestingLimit) return too_deep();
        const auto array = comkit::make_self<JsonArray>();
        add(held_value::own(array));
        m_open.push_back({nullptr, array.get()});
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        m_open.pop_back();
        return true;
    }

    bool number_out_of_range() const noexcept { return m_number_out_of_range; }
    bool nested_too_deeply() const noexcept { return m_too_deep; }
    held_value take_root() noexcept { return std::move(m_root); }

private:
    bool number() {
        const auto number = read_number(m_stream.number_just_read());
        if (!number) {
            m_number_out_of_range = true;
            return false;
        }
        return add(held_value::own(JsonValue::number_value(*number)));
    }

    // Not owning: the tree holds every open container, and replaces none while it is open.
    struct open_container {
        JsonObject* object;
        JsonArray* array;
    };

    bool add(held_value value) {
        if (m_open.empty()) {
            m_root = std::move(value);
        } else if (JsonObject* object = m_open.back().object) {
            object->set(m_name, std::move(value));  // a name given twice keeps the last value
        } else {
            m_open.back().array->append(std::move(value));
        }
        return true;
    }
    bool too_deep() noexcept {
        m_too_deep = true;
        return false;
    }

    const bounded_stream& m_stream;
    std::vector<open_container> m_open;
    std::u16string m_name;
    held_value m_root;
    bool m_number_out_of_range = false;
    bool m_too_deep = false;
};

parse_outcome refused(HRESULT code, const char16_t* reason) { return {held_value(), code, reason}; }

constexpr auto kNotJson = u"the text is not valid JSON";
constexpr auto kOutOfRange = u"a number in the text is out of the range of a double";

// One reading of the text, with `hidden` not seen by rapidjson. `exponent_refused` tells that
// rapidjson itself refused a number for its exponent.
parse_outcome read_text(std::u16string_view text, accepted_top top, std::span<const hidden_span> hidden,
                        bool& exponent_refused) {
    // Iterative: no depth of text makes rapidjson recurse.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag;

    bounded_stream stream(text, hidden);
    tree_builder builder(stream);
    rapidjson::GenericReader<utf16, utf16> reader;
    rapidjson::ParseResult result;
    try {
        result = reader.Parse<kFlags>(stream, builder);
    } catch (const rapidjson_expectation_broken&) {
        return refused(WEB_E_INVALID_JSON_STRING, kNotJson);
    }
    exponent_refused = result.Code() == rapidjson::kParseErrorNumberTooBig;
    if (builder.number_out_of_range() || exponent_refused) return refused(WEB_E_INVALID_JSON_NUMBER, kOutOfRange);
    if (builder.nested_too_deeply()) {
        return refused(WEB_E_INVALID_JSON_STRING, u"the text nests objects and arrays more than 512 deep");
    }
    if (result.IsError()) return refused(WEB_E_INVALID_JSON_STRING, kNotJson);
    if (stream.Tell() != text.size()) return refused(WEB_E_INVALID_JSON_STRING, kNotJson);  // a NUL in the text

    held_value root = builder.take_root();
    if (top == accepted_top::object_only && root.own_node()->kind() != abi::JsonValueType_Object) {
        return refused(WEB_E_INVALID_JSON_STRING, u"the text holds no JSON object");
    }
    return {std::move(root)};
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
