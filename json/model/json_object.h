// Windows.Data.Json.JsonObject: named members in the order of insertion. Readers may share an
// object across threads; a caller that sets members does so while no one reads.
#pragma once

#include <optional>

#include "comkit/implements.h"
#include "model/member_table.h"
#include "model/node.h"
#include "model/object_members.h"
#include "support/live_object.h"

namespace platform::json {

class JsonObject final
    : public object_members<JsonObject, comkit::implements<JsonObject, abi::IJsonObject, abi::IJsonValue, INodeSource>>,
      public node,
      private live_object {
public:
    static constexpr std::u16string_view class_name = RuntimeClass_Windows_Data_Json_JsonObject;

    JsonObject() noexcept : node(abi::JsonValueType_Object) {}

    const member_table& members() const noexcept { return m_members; }
    std::optional<found_value> find(std::u16string_view name) const noexcept {
        if (const held_value* found = m_members.find(name)) return found_value(*found, kOtherKindOfMember);
        return std::nullopt;
    }
    void set(std::u16string_view name, abi::IJsonValue* value) { m_members.set(name, held_value::adopt(value)); }

private:
    member_table m_members;
};

}  // namespace platform::json
