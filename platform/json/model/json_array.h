// Windows.Data.Json.JsonArray: the values of a JSON array, read by index.
#pragma once

#include <vector>

#include "comkit/implements.h"
#include "model/held_value.h"
#include "model/node.h"
#include "model/value_members.h"
#include "support/live_object.h"

namespace platform::json {

class JsonArray final
    : public value_members<JsonArray, comkit::implements<JsonArray, abi::IJsonArray, abi::IJsonValue, INodeSource>>,
      public node,
      private live_object {
public:
    static constexpr std::u16string_view class_name = RuntimeClass_Windows_Data_Json_JsonArray;

    JsonArray() noexcept : node(abi::JsonValueType_Array) {}

    const std::vector<held_value>& elements() const noexcept { return m_elements; }
    void append(held_value value) { m_elements.push_back(std::move(value)); }

    HRESULT STDMETHODCALLTYPE GetObjectAt(UINT32 index, abi::IJsonObject** object) noexcept override;
    HRESULT STDMETHODCALLTYPE GetArrayAt(UINT32 index, abi::IJsonArray** array) noexcept override;
    HRESULT STDMETHODCALLTYPE GetStringAt(UINT32 index, HSTRING* text) noexcept override;
    HRESULT STDMETHODCALLTYPE GetNumberAt(UINT32 index, double* number) noexcept override;
    HRESULT STDMETHODCALLTYPE GetBooleanAt(UINT32 index, boolean* flag) noexcept override;

private:
    // Fails with E_BOUNDS past the end, and with E_ILLEGAL_METHOD_CALL for another kind.
    const held_value& element_at(UINT32 index, abi::JsonValueType kind) const;

    std::vector<held_value> m_elements;
};

}  // namespace platform::json
