// Windows.Data.Json.JsonObject: named members in the order of insertion. Readers may share an
// object across threads; a caller that sets members does so while no one reads.
#pragma once

#include "comkit/implements.h"
#include "model/member_table.h"
#include "model/node.h"
#include "model/value_members.h"
#include "support/live_object.h"

namespace platform::json {

class JsonObject final
    : public value_members<JsonObject, comkit::implements<JsonObject, abi::IJsonObject, abi::IJsonValue, INodeSource>>,
      public node,
      private live_object {
public:
    static constexpr std::u16string_view class_name = RuntimeClass_Windows_Data_Json_JsonObject;

    JsonObject() noexcept : node(abi::JsonValueType_Object) {}

    const member_table& members() const noexcept { return m_members; }
    void set(std::u16string_view name, held_value value) { m_members.set(name, std::move(value)); }

    HRESULT STDMETHODCALLTYPE GetNamedValue(HSTRING name, abi::IJsonValue** value) noexcept override;
    HRESULT STDMETHODCALLTYPE SetNamedValue(HSTRING name, abi::IJsonValue* value) noexcept override;
    HRESULT STDMETHODCALLTYPE GetNamedObject(HSTRING name, abi::IJsonObject** object) noexcept override;
    HRESULT STDMETHODCALLTYPE GetNamedArray(HSTRING name, abi::IJsonArray** array) noexcept override;
    HRESULT STDMETHODCALLTYPE GetNamedString(HSTRING name, HSTRING* text) noexcept override;
    HRESULT STDMETHODCALLTYPE GetNamedNumber(HSTRING name, double* number) noexcept override;
    HRESULT STDMETHODCALLTYPE GetNamedBoolean(HSTRING name, boolean* flag) noexcept override;

private:
    // Fails with WEB_E_JSON_VALUE_NOT_FOUND when there is no such member.
    const held_value& member_named(HSTRING name) const;
    // Also fails with E_ILLEGAL_METHOD_CALL when the member is of another kind.
    const held_value& member_named(HSTRING name, abi::JsonValueType kind) const;

    member_table m_members;
};

}  // namespace platform::json
