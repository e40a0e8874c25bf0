/*
 * Turns a tree of nodes into one JSON string by driving rapidjson's UTF-16 writer. The entry point
 * borrows a buffer and writer kept between calls, and a walker with its own stack fills them.
 * Entering a value either writes it at once or pushes a frame for a container; the loop then asks
 * the top frame for one child at a time until the stack is empty. Children come from built nodes,
 * from the records of a parsed document, or from values made elsewhere, which supply finished
 * text. The result is built while the buffer is still borrowed.
 */
#include "text/writer.h"

#include <cstddef>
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
#include "text/rapidjson_setup.h"

namespace platform::json {

namespace {

using text_buffer = rapidjson::GenericStringBuffer<utf16>;
using text_writer = rapidjson::Writer<text_buffer, utf16, utf16>;

rapidjson::SizeType size_of(std::u16string_view text) noexcept { return static_cast<rapidjson::SizeType>(text.size()); }

// The digits come from write_number, not from rapidjson's own formatting of doubles. RawValue
// copies them as they are but still puts the comma or colon that the position needs.
void write_number_value(text_writer& writer, double number) {
    const number_text text = write_number(number);
    writer.RawValue(text.units, text.length, rapidjson::kNumberType);
}

// The length goes along with the pointer, so a null character inside the text does not end it.
void write_string(text_writer& writer, std::u16string_view text) { writer.String(text.data(), size_of(text)); }

void write_scalar(text_writer& writer, const JsonValue& value) {
    switch (value.kind()) {
    case abi::JsonValueType_Null: writer.Null(); return;
    case abi::JsonValueType_Boolean: writer.Bool(value.boolean()); return;
    case abi::JsonValueType_Number: write_number_value(writer, value.number()); return;
    case abi::JsonValueType_String: write_string(writer, value.string()); return;
    case abi::JsonValueType_Array:
    case abi::JsonValueType_Object: break;
    }
    break_rapidjson_expectation();  // containers are written by stringify
}

// The same choice for a value still held as a parsed record; the text of a string is fetched
// through the document that the record belongs to.
void write_scalar(text_writer& writer, const parsed_document& document, const parsed_record& value) {
    switch (value.kind) {
    case abi::JsonValueType_Null: writer.Null(); return;
    case abi::JsonValueType_Boolean: writer.Bool(value.flag); return;
    case abi::JsonValueType_Number: write_number_value(writer, value.number); return;
    case abi::JsonValueType_String: write_string(writer, document.text_of(value)); return;
    case abi::JsonValueType_Array:
    case abi::JsonValueType_Object: break;
    }
    break_rapidjson_expectation();
}

// A value made elsewhere writes itself.
void write_foreign(text_writer& writer, abi::IJsonValue* value) {
    abi::JsonValueType kind = abi::JsonValueType_Null;
    comkit::check(value->get_ValueType(&kind));
    comkit::hstring text;
    comkit::check(value->Stringify(text.put()));
    // Indexed by JsonValueType, so the order must follow that enumeration: a string, kind 3, gives
    // kStringType. Both booleans use kTrueType, since the type serves the writer's bookkeeping and
    // the text itself says which one it is.
    constexpr rapidjson::Type kTypes[] = {rapidjson::kNullType,   rapidjson::kTrueType,  rapidjson::kNumberType,
                                          rapidjson::kStringType, rapidjson::kArrayType, rapidjson::kObjectType};
    // A foreign object may report a kind outside the enumeration; the range test keeps it from
    // indexing past the table.
    const auto type = kind >= 0 && kind <= abi::JsonValueType_Object ? kTypes[kind] : rapidjson::kNullType;
    writer.RawValue(text.view().data(), text.view().size(), type);
}

// Of a parsed object's duplicate names only the last is written: it is the one a read finds.
class last_of_names {
public:
    // A long member list is indexed once, and later positions overwrite earlier ones: the names a,
    // b, a leave a at 2 and b at 1. The keys are views, so the document's text must outlive this
    // object.
    last_of_names(const parsed_document& document, std::span<const parsed_record> members)
        : m_document(document), m_members(members) {
        if (members.size() <= kScannedUpTo) return;
        m_last.reserve(members.size());
        for (std::size_t at = 0; at < members.size(); ++at) m_last[document.name_of(members[at])] = at;
    }
    // Takes an index into the members given to the constructor. That is why the result of find is
    // used without a test: every name of a long list was entered there.
    bool is_last(std::size_t at) const {
        const std::u16string_view name = m_document.name_of(m_members[at]);
        if (m_members.size() > kScannedUpTo) return m_last.find(name)->second == at;
        for (std::size_t later = at + 1; later < m_members.size(); ++later) {
            if (m_document.name_of(m_members[later]) == name) return false;
        }
        return true;
    }

private:
    // The constructor and is_last must agree on this bound, or a lookup would meet an empty map. A
    // scan of 32 members costs at most 496 comparisons in all and allocates nothing.
    static constexpr std::size_t kScannedUpTo = 32;
    struct name_hash {
        std::size_t operator()(std::u16string_view name) const noexcept {
            return std::hash<std::u16string_view>{}(name);
        }
    };
    const parsed_document& m_document;
    std::span<const parsed_record> m_members;
    std::unordered_map<std::u16string_view, std::size_t, name_hash> m_last;
};

// Walks the tree with a stack of its own: the nesting limit bounds the stack, not the thread's.
class tree_writer {
public:
    explicit tree_writer(text_writer& writer) noexcept : m_writer(writer) {}

    // A scalar root opens no frame, so the loop does not run. When write_next answers false it has
    // pushed nothing, so the back of the stack is still the frame that was closed.
    void write(const node& root) {
        enter(root);
        while (!m_open.empty()) {
            if (!write_next(m_open.back())) m_open.pop_back();
        }
    }

private:
    // One of: a table of members (built, or changed by a caller), a built array's elements, or a
    // parsed container's records.
    struct open_container {
        const member_table* members = nullptr;
        const std::vector<held_value>* elements = nullptr;
        const parsed_document* document = nullptr;
        const parsed_record* record = nullptr;
        // Set just for parsed objects walked by their records, the one source here that may repeat
        // a name.
        std::unique_ptr<last_of_names> last;
        // Index of the child to look at next; equal to the count once all are done.
        std::size_t next = 0;
    };

    // Writes the next value of `top`, or closes it and answers false. May grow m_open.
    bool write_next(open_container& top) {
        if (top.members) {
            if (top.next == top.members->size()) return close_object();
            // The index moves on before enter is called: entering a container may grow m_open and
            // move the frames, after which `top` no longer refers to this one.
            const member& next = (*top.members)[top.next++];
            m_writer.Key(next.name.data(), size_of(next.name));
            enter(next.value);
            return true;
        }
        if (top.elements) {
            if (top.next == top.elements->size()) return close_array();
            enter((*top.elements)[top.next++]);
            return true;
        }
        const parsed_document& document = *top.document;
        const auto children = document.children(*top.record);
        if (top.record->kind == abi::JsonValueType_Array) {
            if (top.next == children.size()) return close_array();
            enter(document, children[top.next++]);
            return true;
        }
        while (top.next < children.size() && !top.last->is_last(top.next)) ++top.next;
        // With the names a, b, a the loop above skips index 0, then stops at 1 and later at 2. The
        // final member is the last of its name, so skipping cannot run to the end by itself.
        if (top.next == children.size()) return close_object();
        const parsed_record& next = children[top.next++];
        const std::u16string_view name = document.name_of(next);
        m_writer.Key(name.data(), size_of(name));
        enter(document, next);
        return true;
    }

    // The false travels back through write_next and tells write to drop the frame.
    bool close_object() {
        m_writer.EndObject();
        return false;
    }
    bool close_array() {
        m_writer.EndArray();
        return false;
    }

    // A value without a node of this library is reached through its interface and arrives as one
    // finished text, so it takes no frame.
    void enter(const held_value& value) {
        if (const node* own = value.own_node()) {
            enter(*own);
        } else {
            write_foreign(m_writer, value.get());
        }
    }

    // The parsed test has to come first: the casts further down hold just for built nodes, where
    // the kind decides the concrete class.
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
        open_container opened;
        if (value.kind() == abi::JsonValueType_Object) {
            // The frame points at the node's own table and copies nothing, so the tree must stay
            // unchanged while it is written.
            opened.members = &static_cast<const JsonObject&>(value).members();
        } else {
            opened.elements = &static_cast<const JsonArray&>(value).elements();
        }
        open(value.kind(), std::move(opened));
    }

    void enter(const parsed_document& document, const parsed_record& value) {
        if (value.kind != abi::JsonValueType_Object && value.kind != abi::JsonValueType_Array) {
            write_scalar(m_writer, document, value);
            return;
        }
        open_container opened;
        // A record may have a node that was handed out and then changed. Looking it up for each
        // container lets a changed inner object be written with its new members even when its
        // parent is still walked by records.
        const node* part = document.reached_part(value);
        const member_table* changed =
            part && value.kind == abi::JsonValueType_Object ? static_cast<const parsed_object*>(part)->changed() : nullptr;
        if (changed) {
            opened.members = changed;
        } else {
            opened.document = &document;
            opened.record = &value;
            if (value.kind == abi::JsonValueType_Object) {
                opened.last = std::make_unique<last_of_names>(document, document.children(value));
            }
        }
        open(value.kind, std::move(opened));
    }

    void open(abi::JsonValueType kind, open_container opened) {
        // Tested before the bracket is written and the frame pushed. With a limit of 512, the
        // 512th open container is accepted and the one inside it fails.
        if (m_open.size() == kNestingLimit) {
            comkit::throw_failure(WEB_E_INVALID_JSON_STRING, u"the JSON value nests objects and arrays more than 512 deep");
        }
        if (kind == abi::JsonValueType_Object) {
            m_writer.StartObject();
        } else {
            m_writer.StartArray();
        }
        m_open.push_back(std::move(opened));
    }

    text_writer& m_writer;
    // A shallow tree is written without allocating a stack.
    alignas(std::max_align_t) std::byte m_inline[16 * sizeof(open_container)];
    // Gives out m_inline first and the heap after that. Blocks the vector outgrows are not reused:
    // with doubling growth, 1 + 2 + 4 + 8 frames take 15 of the 16 places, so eight levels fit.
    // The members' order matters, as the stack must be destroyed before its memory.
    std::pmr::monotonic_buffer_resource m_memory{m_inline, sizeof m_inline};
    std::pmr::vector<open_container> m_open{&m_memory};
};

// A buffer and writer kept between calls, so that writing a small value allocates nothing but
// its string; a buffer that grew large is given back. A value made elsewhere may write itself
// through this library while one is in use: that writing borrows another.
struct text_output {
    // Declared before the writer, which is constructed on it.
    text_buffer buffer;
    text_writer writer{buffer};
};

class kept_output {
public:
    // State is cleared on borrowing, because a call that threw may have left half a text in the
    // buffer and open levels in the writer.
    kept_output() : m_output(kept_outputs().borrow()) {
        m_output->buffer.Clear();
        m_output->writer.Reset(m_output->buffer);
    }
    kept_output(const kept_output&) = delete;
    kept_output& operator=(const kept_output&) = delete;
    ~kept_output() {
        // GetSize counts bytes, so the bound is 32768 UTF-16 units. Clear precedes ShrinkToFit,
        // which keeps whatever the buffer still holds. This runs before m_output is destroyed.
        if (m_output->buffer.GetSize() > kKeptBytes) {
            m_output->buffer.Clear();
            m_output->buffer.ShrinkToFit();
        }
    }
    text_buffer& buffer() noexcept { return m_output->buffer; }
    text_writer& writer() noexcept { return m_output->writer; }

private:
    static constexpr std::size_t kKeptBytes = 64 * 1024;
    static kept_objects<text_output>& kept_outputs() {
        static kept_objects<text_output> outputs;
        return outputs;
    }
    kept_objects<text_output>::borrowed m_output;
};

}  // namespace

comkit::hstring stringify(const node& root) {
    kept_output output;
    tree_writer(output.writer()).write(root);
    const text_buffer& buffer = output.buffer();
    // The size is in bytes and the view wants units: `[1,2]` occupies 10 bytes and gives 5.
    return comkit::hstring(std::u16string_view(buffer.GetString(), buffer.GetSize() / sizeof(char16_t)));
}

}  // namespace platform::json
