// Windows.Data.Json.JsonArray: the values of a JSON array, read by index.
#pragma once

#include <vector>

#include "comkit/implements.h"
#include "model/array_members.h"
#include "model/held_value.h"
#include "model/node.h"
#include "support/live_object.h"

namespace platform::json {

class JsonArray final
    : public array_members<JsonArray, comkit::implements<JsonArray, abi::IJsonArray, abi::IJsonValue, INodeSource>>,
      public node,
      private live_object {
public:
    static constexpr std::u16string_view class_name = RuntimeClass_Windows_Data_Json_JsonArray;

    JsonArray() noexcept : node(abi::JsonValueType_Array) {}

    const std::vector<held_value>& elements() const noexcept { return m_elements; }
    std::size_t size() const noexcept { return m_elements.size(); }
    found_value at(std::size_t index) const noexcept {
        return found_value(m_elements[index], u"the JSON element is of another kind");
    }

private:
    std::vector<held_value> m_elements;
};

}  // namespace platform::json
