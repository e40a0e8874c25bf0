#include "text/writer.h"

#include <vector>

#include "comkit/failure.h"
#include "model/json_array.h"
#include "model/json_object.h"
#include "model/json_value.h"
#include "support/failure.h"
#include "support/hstring_view.h"
#include "text/nesting_limit.h"
#include "text/number_text.h"
#include "text/rapidjson_setup.h"

namespace platform::json {

namespace {

using text_buffer = rapidjson::GenericStringBuffer<utf16>;
using text_writer = rapidjson::Writer<text_buffer, utf16, utf16>;

rapidjson::SizeType size_of(std::u16string_view text) noexcept { return static_cast<rapidjson::SizeType>(text.size()); }

void write_number_value(text_writer& writer, double number) {
    const number_text text = write_number(number);
    writer.RawValue(text.units, text.length, rapidjson::kNumberType);
}

void write_scalar(text_writer& writer, const JsonValue& value) {
    switch (value.kind()) {
    case abi::JsonValueType_Null: writer.Null(); return;
    case abi::JsonValueType_Boolean: writer.Bool(value.boolean()); return;
    case abi::JsonValueType_Number: write_number_value(writer, value.number()); return;
    case abi::JsonValueType_String: writer.String(value.string().data(), size_of(value.string())); return;
    case abi::JsonValueType_Array:
    case abi::JsonValueType_Object: break;
    }
    break_rapidjson_expectation();  // containers are written by stringify
}

// A value made elsewhere writes itself.
void write_foreign(text_writer& writer, abi::IJsonValue* value) {
    abi::JsonValueType kind = abi::JsonValueType_Null;
    comkit::check(value->get_ValueType(&kind));
    comkit::hstring text;
    comkit::check(value->Stringify(text.put()));
    constexpr rapidjson::Type kTypes[] = {rapidjson::kNullType,   rapidjson::kTrueType,  rapidjson::kNumberType,
                                          rapidjson::kStringType, rapidjson::kArrayType, rapidjson::kObjectType};
    const auto type = kind >= 0 && kind <= abi::JsonValueType_Object ? kTypes[kind] : rapidjson::kNullType;
    writer.RawValue(text.view().data(), text.view().size(), type);
}

// Walks the tree with a stack of its own: the nesting limit bounds the stack, not the thread's.
class tree_writer {
public:
    explicit tree_writer(text_writer& writer) noexcept : m_writer(writer) {}

    void write(const node& root) {
        enter(root);
        while (!m_open.empty()) {
            open_container& top = m_open.back();
            if (top.container->kind() == abi::JsonValueType_Object) {
                const member_table& members = static_cast<const JsonObject*>(top.container)->members();
                if (top.next == members.size()) {
                    m_writer.EndObject();
                    m_open.pop_back();
                    continue;
                }
                const member& next = members[top.next++];
                m_writer.Key(next.name.data(), size_of(next.name));
                enter(next.value);  // may grow m_open: `top` is not used again
            } else {
                const auto& elements = static_cast<const JsonArray*>(top.container)->elements();
                if (top.next == elements.size()) {
                    m_writer.EndArray();
                    m_open.pop_back();
                    continue;
                }
                enter(elements[top.next++]);
            }
        }
    }

private:
    struct open_container {
        const node* container;
        std::size_t next;
    };

    void enter(const held_value& value) {
        if (const node* own = value.own_node()) {
            enter(*own);
        } else {
            write_foreign(m_writer, value.get());
        }
    }

    void enter(const node& value) {
        if (!value.is_container()) {
            write_scalar(m_writer, static_cast<const JsonValue&>(value));
            return;
        }
        if (m_open.size() == kNestingLimit) {
            comkit::throw_failure(WEB_E_INVALID_JSON_STRING, u"the JSON value nests objects and arrays more than 512 deep");
        }
        if (value.kind() == abi::JsonValueType_Object) {
            m_writer.StartObject();
        } else {
            m_writer.StartArray();
        }
        m_open.push_back({&value, 0});
    }

    text_writer& m_writer;
    std::vector<open_container> m_open;
};

}  // namespace

comkit::hstring stringify(const node& root) {
    text_buffer buffer;
    text_writer writer(buffer);
    tree_writer(writer).write(root);
    return comkit::hstring(std::u16string_view(buffer.GetString(), buffer.GetSize() / sizeof(char16_t)));
}

}  // namespace platform::json
