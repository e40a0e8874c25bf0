#include "text/writer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <memory>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "comkit/failure.h"
#include "model/json_array.h"
#include "model/json_object.h"
#include "model/json_value.h"
#include "model/parsed_parts.h"
#include "support/failure.h"
#include "support/hstring_view.h"
#include "support/kept_objects.h"
#include "text/nesting_limit.h"
#include "text/number_text.h"

namespace platform::json {

namespace {

// JSON text as this library writes it: no white space, a string's units as they are but for
// the escapes that JSON requires ('"', '\\' and the units below 0x20: the five that have a
// letter by it, the others as \u00XX). Sink takes the units; it only counts them when measuring.
// The tree writer puts the commas, since it knows which value is its container's first.
template <typename Sink>
class json_text {
public:
    explicit json_text(Sink& sink) noexcept : m_sink(sink) {}

    void Null() { m_sink.put(u"null"); }
    void Bool(bool flag) { m_sink.put(flag ? std::u16string_view(u"true") : std::u16string_view(u"false")); }
    void RawValue(std::u16string_view text) { m_sink.put(text); }
    void String(std::u16string_view text) { quoted(text); }
    void Key(std::u16string_view name) {
        quoted(name);
        m_sink.put(u':');
    }
    void Comma() { m_sink.put(u','); }
    void StartObject() { m_sink.put(u'{'); }
    void StartArray() { m_sink.put(u'['); }
    void EndObject() { m_sink.put(u'}'); }
    void EndArray() { m_sink.put(u']'); }

private:
    void quoted(std::u16string_view text) {
        m_sink.put(u'"');
        for (;;) {
            const std::size_t plain = put_plain_prefix(text);
            if (plain == text.size()) break;
            escape(text[plain]);
            text.remove_prefix(plain + 1);
        }
        m_sink.put(u'"');
    }
    // Puts the units at the start of `text` that need no escape and answers how many. A sink
    // that writes into memory with room for the whole of `text` gets them as they are read, in
    // one pass; the others get them after the scan.
    std::size_t put_plain_prefix(std::u16string_view text) {
        if constexpr (requires { Sink::kTakesEveryUnitAsPlain; }) {
            m_sink.put(text);
            return text.size();
        } else if constexpr (requires { m_sink.room_for(text.size()); }) {
            if (char16_t* const into = m_sink.room_for(text.size())) {
                const std::size_t plain = plain_prefix<true>(text, into);
                m_sink.advance(plain);
                return plain;
            }
        }
        const std::size_t plain = plain_prefix<false>(text);
        m_sink.put(text.substr(0, plain));
        return plain;
    }
    static bool needs_escape(char16_t unit) noexcept { return unit < 0x20 || unit == u'"' || unit == u'\\'; }
    // How many units at the start need no escape: eight at a time where the processor has SSE2
    // (every x86-64 one), else four at a time as the lanes of one 64-bit word, tested at once (a
    // lane below n borrows into its top bit, which no lane of 0x8000 or more has clear). With
    // kCopy, the units read are written to `copy_to` as well, a whole step at a time: it has room
    // for all of `text`, and units past the plain ones are written over by what follows them.
    template <bool kCopy>
    static std::size_t plain_prefix(std::u16string_view text, [[maybe_unused]] char16_t* copy_to = nullptr) noexcept {
        std::size_t at = 0;
#if defined(__SSE2__)
        const __m128i below_space = _mm_set1_epi16(0x1F);
        const __m128i quote = _mm_set1_epi16(u'"');
        const __m128i backslash = _mm_set1_epi16(u'\\');
        // The special units among the eight from `from`, as two bits each.
        const auto special_in_step = [&](std::size_t from) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
            if constexpr (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy_to + from), units);
            // A unit below 0x20 is one that saturates to zero when 0x1F is taken from it.
            const __m128i special =
                _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(units, below_space), _mm_setzero_si128()),
                             _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)));
            return static_cast<unsigned>(_mm_movemask_epi8(special));
        };
        for (; at + 8 <= text.size(); at += 8) {
            if (const unsigned found = special_in_step(at)) return at + std::countr_zero(found) / 2u;
        }
        // A text of eight units or more ends with one step over its last eight, which may go back
        // over plain units already read: the first special unit found is still the first one.
        if (at < text.size() && text.size() >= 8) {
            const std::size_t last = text.size() - 8;
            if (const unsigned found = special_in_step(last)) return last + std::countr_zero(found) / 2u;
            return text.size();
        }
#else
        constexpr std::uint64_t kLanes = 0x0001000100010001u;
        constexpr std::uint64_t kTops = 0x8000800080008000u;
        const auto any_below = [](std::uint64_t word, std::uint64_t n) { return (word - n * kLanes) & ~word & kTops; };
        for (; at + 4 <= text.size(); at += 4) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, sizeof word);
            if constexpr (kCopy) std::memcpy(copy_to + at, &word, sizeof word);
            if (any_below(word, 0x20) | any_below(word ^ (u'"' * kLanes), 1) | any_below(word ^ (u'\\' * kLanes), 1))
                break;
        }
#endif
        while (at < text.size() && !needs_escape(text[at])) {
            if constexpr (kCopy) copy_to[at] = text[at];
            ++at;
        }
        return at;
    }
    void escape(char16_t unit) {
        char16_t letter = 0;
        switch (unit) {
            case u'"': letter = u'"'; break;
            case u'\\': letter = u'\\'; break;
            case u'\b': letter = u'b'; break;
            case u'\f': letter = u'f'; break;
            case u'\n': letter = u'n'; break;
            case u'\r': letter = u'r'; break;
            case u'\t': letter = u't'; break;
            default: break;
        }
        if (letter) {
            const char16_t escaped[] = {u'\\', letter};
            m_sink.put(std::u16string_view(escaped, 2));
            return;
        }
        constexpr char16_t kHex[] = u"0123456789ABCDEF";
        const char16_t escaped[] = {u'\\', u'u', u'0', u'0', kHex[unit >> 4], kHex[unit & 0xF]};
        m_sink.put(std::u16string_view(escaped, 6));
    }

    Sink& m_sink;
};

template <typename Writer>
void write_number_value(Writer& writer, double number) {
    writer.RawValue(write_number(number).view());
}

template <typename Writer>
void write_string(Writer& writer, std::u16string_view text) {
    writer.String(text);
}

template <typename Writer>
void write_scalar(Writer& writer, const JsonValue& value) {
    switch (value.kind()) {
        case abi::JsonValueType_Null: writer.Null(); return;
        case abi::JsonValueType_Boolean: writer.Bool(value.boolean()); return;
        case abi::JsonValueType_Number: write_number_value(writer, value.number()); return;
        case abi::JsonValueType_String: write_string(writer, value.string()); return;
        case abi::JsonValueType_Array:
        case abi::JsonValueType_Object: break;
    }
    comkit::throw_failure(E_UNEXPECTED, u"a container reached the writer of single values");
}

template <typename Writer>
void write_scalar(Writer& writer, const parsed_document& document, const parsed_record& value) {
    switch (value.kind) {
        case abi::JsonValueType_Null: writer.Null(); return;
        case abi::JsonValueType_Boolean: writer.Bool(value.flag); return;
        case abi::JsonValueType_Number: write_number_value(writer, value.number); return;
        case abi::JsonValueType_String: write_string(writer, document.text_of(value)); return;
        case abi::JsonValueType_Array:
        case abi::JsonValueType_Object: break;
    }
    comkit::throw_failure(E_UNEXPECTED, u"a container reached the writer of single values");
}

// A value made elsewhere writes itself.
template <typename Writer>
void write_foreign(Writer& writer, abi::IJsonValue* value) {
    abi::JsonValueType kind = abi::JsonValueType_Null;
    comkit::check(value->get_ValueType(&kind));
    comkit::hstring text;
    comkit::check(value->Stringify(text.put()));
    writer.RawValue(text.view());
}

// Of a parsed object's duplicate names only the last is written: it is the one a read finds. A
// small object is scanned; a larger one keeps where each name is last.
class last_of_names {
public:
    static constexpr std::size_t kScannedUpTo = 32;

    last_of_names(const parsed_document& document, std::span<const parsed_record> members) {
        m_last.reserve(members.size());
        for (std::size_t at = 0; at < members.size(); ++at) m_last[document.name_of(members[at])] = at;
    }
    // `index` is null for an object of at most kScannedUpTo members.
    static bool is_last(const last_of_names* index, const parsed_document& document,
                        std::span<const parsed_record> members, std::size_t at) {
        const std::u16string_view name = document.name_of(members[at]);
        if (index) return index->m_last.find(name)->second == at;
        for (std::size_t later = at + 1; later < members.size(); ++later) {
            if (document.name_of(members[later]) == name) return false;
        }
        return true;
    }

private:
    struct name_hash {
        std::size_t operator()(std::u16string_view name) const noexcept {
            return std::hash<std::u16string_view>{}(name);
        }
    };
    std::unordered_map<std::u16string_view, std::size_t, name_hash> m_last;
};

// Walks the tree with a stack of its own: the nesting limit bounds the stack, not the thread's.
// Writer is a json_text.
template <typename Writer>
class tree_writer {
public:
    explicit tree_writer(Writer& writer) noexcept : m_writer(writer) {}
    tree_writer(const tree_writer&) = delete;
    tree_writer& operator=(const tree_writer&) = delete;

    void write(const node& root) {
        enter(root);
        while (m_depth != 0) {
            if (!write_next(m_open[m_depth - 1])) close();
        }
    }

private:
    // One of: a table of members (built, or changed by a caller), a built array's elements, or a
    // parsed container's records (with the index of its last names when it is a large object).
    // Plain data, so that the stack holds it without constructing or destroying anything.
    struct open_container {
        const member_table* members;
        const std::vector<held_value>* elements;
        const parsed_document* document;
        const parsed_record* record;
        const last_of_names* last;
        std::size_t next;
        bool written;

        static open_container of(const member_table& members) noexcept {
            return {&members, nullptr, nullptr, nullptr, nullptr, 0, false};
        }
        static open_container of(const std::vector<held_value>& elements) noexcept {
            return {nullptr, &elements, nullptr, nullptr, nullptr, 0, false};
        }
        static open_container of(const parsed_document& document, const parsed_record& record,
                                 const last_of_names* last) noexcept {
            return {nullptr, nullptr, &document, &record, last, 0, false};
        }
    };

    // Writes the next value of `top` and answers true, or answers false when it has no more.
    // May grow the stack, so `top` is done with before a value is entered.
    bool write_next(open_container& top) {
        if (top.members) {
            if (top.next == top.members->size()) return false;
            separate(top);
            const member& next = (*top.members)[top.next++];
            m_writer.Key(next.name);
            enter(next.value);
            return true;
        }
        if (top.elements) {
            if (top.next == top.elements->size()) return false;
            separate(top);
            enter((*top.elements)[top.next++]);
            return true;
        }
        const parsed_document& document = *top.document;
        const auto children = document.children(*top.record);
        if (top.record->kind == abi::JsonValueType_Array) {
            if (top.next == children.size()) return false;
            separate(top);
            enter(document, children[top.next++]);
            return true;
        }
        while (top.next < children.size() && !last_of_names::is_last(top.last, document, children, top.next)) {
            ++top.next;
        }
        if (top.next == children.size()) return false;
        separate(top);
        const parsed_record& next = children[top.next++];
        m_writer.Key(document.name_of(next));
        enter(document, next);
        return true;
    }

    // A comma before every value of a container but its first.
    void separate(open_container& top) {
        if (top.written) m_writer.Comma();
        top.written = true;
    }

    void enter(const held_value& value) {
        if (const node* own = value.own_node()) {
            enter(*own);
        } else {
            write_foreign(m_writer, value.get());
        }
    }

    void enter(const node& value) {
        if (value.is_parsed()) {
            const auto& part = static_cast<const parsed_part&>(value);
            enter(part.document(), part.record());
            return;
        }
        if (!value.is_container()) {
            write_scalar(m_writer, static_cast<const JsonValue&>(value));
            return;
        }
        if (value.kind() == abi::JsonValueType_Object) {
            open(abi::JsonValueType_Object, open_container::of(static_cast<const JsonObject&>(value).members()));
        } else {
            open(abi::JsonValueType_Array, open_container::of(static_cast<const JsonArray&>(value).elements()));
        }
    }

    void enter(const parsed_document& document, const parsed_record& value) {
        if (value.kind != abi::JsonValueType_Object && value.kind != abi::JsonValueType_Array) {
            write_scalar(m_writer, document, value);
            return;
        }
        const node* part = document.reached_part(value);
        const member_table* changed = part && value.kind == abi::JsonValueType_Object
                                          ? static_cast<const parsed_object*>(part)->changed()
                                          : nullptr;
        if (changed) {
            open(value.kind, open_container::of(*changed));
            return;
        }
        const last_of_names* last = nullptr;
        if (const auto members = document.children(value);
            value.kind == abi::JsonValueType_Object && members.size() > last_of_names::kScannedUpTo) {
            last = m_lasts.emplace_back(std::make_unique<last_of_names>(document, members)).get();
        }
        open(value.kind, open_container::of(document, value, last));
    }

    void open(abi::JsonValueType kind, const open_container& opened) {
        if (m_depth == kNestingLimit) {
            comkit::throw_failure(WEB_E_INVALID_JSON_STRING,
                                  u"the JSON value nests objects and arrays more than 512 deep");
        }
        if (m_depth == kInlineDepth && !m_deep) {
            m_deep = std::make_unique_for_overwrite<open_container[]>(kNestingLimit);
            std::copy_n(m_inline, kInlineDepth, m_deep.get());
            m_open = m_deep.get();
        }
        if (kind == abi::JsonValueType_Object) {
            m_writer.StartObject();
        } else {
            m_writer.StartArray();
        }
        m_open[m_depth++] = opened;
    }

    void close() {
        const open_container& top = m_open[--m_depth];
        if (top.last) m_lasts.pop_back();
        if (top.members || (top.record && top.record->kind == abi::JsonValueType_Object)) {
            m_writer.EndObject();
        } else {
            m_writer.EndArray();
        }
    }

    Writer& m_writer;
    // A shallow tree is written without allocating a stack; a deeper one gets room for the
    // deepest that the nesting limit lets through.
    static constexpr std::size_t kInlineDepth = 16;
    std::size_t m_depth = 0;
    open_container* m_open = m_inline;
    std::unique_ptr<open_container[]> m_deep;
    // The indexes of the large parsed objects open, innermost last.
    std::vector<std::unique_ptr<last_of_names>> m_lasts;
    open_container m_inline[kInlineDepth];
};

// Sinks of json_text: one counts the units, one writes them into a string's buffer, one
// appends them to a buffer that grows.
class unit_count {
public:
    void put(char16_t) noexcept { ++m_units; }
    void put(std::u16string_view units) noexcept { m_units += units.size(); }
    std::size_t units() const noexcept { return m_units; }

private:
    std::size_t m_units = 0;
};

// The units the text has when none of its strings needs an escape, which most texts are:
// counted without looking at a string's units.
class unescaped_unit_count : public unit_count {
public:
    static constexpr bool kTakesEveryUnitAsPlain = true;
};

// What would not fit is counted, not written.
class unit_span {
public:
    unit_span(char16_t* units, std::size_t size) noexcept : m_at(units), m_end(units + size) {}
    void put(char16_t unit) noexcept {
        if (m_at == m_end) {
            m_overflow = true;
            return;
        }
        *m_at++ = unit;
    }
    void put(std::u16string_view units) noexcept {
        if (units.size() > static_cast<std::size_t>(m_end - m_at)) {
            m_overflow = true;
            return;
        }
        if (!units.empty()) std::memcpy(m_at, units.data(), units.size() * sizeof(char16_t));
        m_at += units.size();
    }
    // Where `units` more units would go, when they fit; advance() then counts those written.
    char16_t* room_for(std::size_t units) const noexcept {
        return units <= static_cast<std::size_t>(m_end - m_at) ? m_at : nullptr;
    }
    void advance(std::size_t units) noexcept { m_at += units; }
    // Every unit was written and the span is full.
    bool filled_exactly() const noexcept { return m_at == m_end && !m_overflow; }

private:
    char16_t* m_at;
    char16_t* m_end;
    bool m_overflow = false;
};

class unit_buffer {
public:
    explicit unit_buffer(std::u16string& units) noexcept : m_units(units) {}
    void put(char16_t unit) { m_units.push_back(unit); }
    void put(std::u16string_view units) { m_units.append(units); }

private:
    std::u16string& m_units;
};

// What a thread keeps between calls: the buffer of a text written before its length was known
// (see stringify). Only one larger than any request frame may carry is given back.
struct text_output {
    std::u16string buffer;
};

// A value made elsewhere may write itself through this library while one is in use: that
// writing borrows another.
class kept_output {
public:
    kept_output() : m_output(kept_objects<text_output>::instance().borrow()) {}
    kept_output(const kept_output&) = delete;
    kept_output& operator=(const kept_output&) = delete;
    ~kept_output() {
        m_output->buffer.clear();
        if (m_output->buffer.capacity() > kKeptUnits) m_output->buffer.shrink_to_fit();
    }
    std::u16string& buffer() noexcept { return m_output->buffer; }

private:
    // The largest payload of a frame between the RPC client and the service, in units.
    static constexpr std::size_t kKeptUnits = 8 * 1024 * 1024;
    kept_objects<text_output>::borrowed m_output;
};

// Writes the tree to `sink` and answers it.
template <typename Sink>
Sink& write_tree(const node& root, Sink&& sink) {
    json_text text(sink);
    tree_writer(text).write(root);
    return sink;
}

UINT32 string_length(std::size_t units) {
    if (units > 0xFFFFFFFFu) comkit::throw_failure(E_OUTOFMEMORY, u"the JSON text is too long for a string");
    return static_cast<UINT32>(units);
}

}  // namespace

// The text is measured, then written straight into the string's own buffer. It is measured first
// as if no string needed an escape, which takes no look at a string's units, so that most texts
// are read once; a text that does not fit that length exactly is measured again in full. Only a
// value made elsewhere can make the two walks differ (by writing itself otherwise the second
// time); then the text is written once more into a buffer of the thread's and copied.
comkit::hstring stringify(const node& root) {
    {
        comkit::hstring_buffer string(string_length(write_tree(root, unescaped_unit_count()).units()));
        if (write_tree(root, unit_span(string.units(), string.size())).filled_exactly()) return string.promote();
    }
    comkit::hstring_buffer string(string_length(write_tree(root, unit_count()).units()));
    if (write_tree(root, unit_span(string.units(), string.size())).filled_exactly()) return string.promote();

    kept_output kept;
    write_tree(root, unit_buffer(kept.buffer()));
    return comkit::hstring(kept.buffer());
}

}  // namespace platform::json
