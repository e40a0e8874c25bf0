// The COM objects of a parsed document's values: made when a caller first reaches a value,
// alive as long as the document, and reading the value where the document holds it. An object
// that a caller changes (SetNamedValue) keeps its members in a table of its own from then on.
#pragma once

#include <memory>
#include <optional>

#include "comkit/implements.h"
#include "model/array_members.h"
#include "model/member_table.h"
#include "model/object_members.h"
#include "model/parsed_document.h"
#include "model/value_members.h"

namespace platform::json {

// What every part shares: its document, its record, and its place on the document's list.
class parsed_part : public node {
public:
    parsed_part(parsed_document& document, const parsed_record& record) noexcept
        : node(record.kind, form::parsed), m_document(document), m_record(record) {}

    parsed_document& document() const noexcept { return m_document; }
    const parsed_record& record() const noexcept { return m_record; }
    parsed_part* next_reached = nullptr;

protected:
    ULONG share_add_ref() noexcept {
        m_document.add_ref();
        return 1;
    }
    ULONG share_release() noexcept { return m_document.release(); }

private:
    parsed_document& m_document;
    const parsed_record& m_record;
};

class parsed_value final
    : public value_members<parsed_value,
                           comkit::implements<parsed_value, abi::IJsonValue, INodeSource, comkit::owner_lifetime>>,
      public parsed_part {
public:
    static constexpr std::u16string_view class_name = RuntimeClass_Windows_Data_Json_JsonValue;
    using parsed_part::parsed_part;
    ULONG owner_add_ref() noexcept { return share_add_ref(); }
    ULONG owner_release() noexcept { return share_release(); }
    abi::IJsonValue* as_value() noexcept { return this; }
};

class parsed_object final
    : public object_members<parsed_object, comkit::implements<parsed_object, abi::IJsonObject, abi::IJsonValue,
                                                              INodeSource, comkit::owner_lifetime>>,
      public parsed_part {
public:
    static constexpr std::u16string_view class_name = RuntimeClass_Windows_Data_Json_JsonObject;
    using parsed_part::parsed_part;
    ULONG owner_add_ref() noexcept { return share_add_ref(); }
    ULONG owner_release() noexcept { return share_release(); }
    abi::IJsonValue* as_value() noexcept { return this; }

    // The last member of the name, as the text gave it or as a caller set it.
    std::optional<found_value> find(std::u16string_view name) const;
    void set(std::u16string_view name, abi::IJsonValue* value);
    // Null until a caller sets a member.
    const member_table* changed() const noexcept { return m_changed.get(); }

private:
    std::unique_ptr<member_table> m_changed;
};

class parsed_array final
    : public array_members<parsed_array, comkit::implements<parsed_array, abi::IJsonArray, abi::IJsonValue, INodeSource,
                                                            comkit::owner_lifetime>>,
      public parsed_part {
public:
    static constexpr std::u16string_view class_name = RuntimeClass_Windows_Data_Json_JsonArray;
    using parsed_part::parsed_part;
    ULONG owner_add_ref() noexcept { return share_add_ref(); }
    ULONG owner_release() noexcept { return share_release(); }
    abi::IJsonValue* as_value() noexcept { return this; }

    std::size_t size() const noexcept { return record().children.count; }
    found_value at(std::size_t index) const noexcept {
        return found_value(document(), document().children(record())[index]);
    }
};

}  // namespace platform::json
