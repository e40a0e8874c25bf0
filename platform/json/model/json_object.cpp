/*
 * Reads and sets members by name through the held values of a member table. A getter clears a
 * pointer result, passes its fault point where it has one, finds the member with member_named and
 * calls the matching getter of that value. A missing name and a wrong kind are thrown as different
 * failures, and the catch of each method returns them as an HRESULT.
 */
#include "model/json_object.h"

#include "support/failure.h"
#include "support/hstring_view.h"

namespace platform::json {

// The reference points into the member table, so it must be used before a new member is set, which
// can move the members.
const held_value& JsonObject::member_named(HSTRING name) const {
    const held_value* found = m_members.find(view_of(name));
    if (!found) comkit::throw_failure(WEB_E_JSON_VALUE_NOT_FOUND, u"the JSON object has no member of that name");
    return *found;
}

// The name is looked up first, so a missing member gives WEB_E_JSON_VALUE_NOT_FOUND and only a
// present one can fail with E_ILLEGAL_METHOD_CALL.
const held_value& JsonObject::member_named(HSTRING name, abi::JsonValueType kind) const {
    const held_value& found = member_named(name);
    if (const node* own = found.own_node()) {
        require_kind(*own, kind);
    } else if (found.kind() != kind) {
        comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON member is of another kind");
    }
    return found;
}

HRESULT JsonObject::GetNamedValue(HSTRING name, abi::IJsonValue** value) noexcept try {
    if (!value) return null_result_pointer();
    *value = nullptr;
    // This comes after the result is cleared, so a failure raised here still leaves the caller
    // with null.
    honour_fault_point(PlatformFault_JsonGetNamedValue);
    // No kind is required here. The caller gets its own reference, so the value outlives a later
    // replacement of the member.
    const held_value& found = member_named(name);
    *value = comkit::com_ptr<abi::IJsonValue>::copy_from(found.get()).detach();
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonObject::SetNamedValue(HSTRING name, abi::IJsonValue* value) noexcept try {
    honour_fault_point(PlatformFault_JsonSetNamedValue);
    // A null pointer is refused because it is not a JSON null, which is a value of its own with
    // kind Null.
    if (!value) comkit::throw_failure(E_INVALIDARG, u"the JSON value to set is null");
    set(view_of(name), held_value::adopt(value));
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonObject::GetNamedObject(HSTRING name, abi::IJsonObject** object) noexcept try {
    if (!object) return null_result_pointer();
    *object = nullptr;
    honour_fault_point(PlatformFault_JsonGetNamedObject);
    comkit::check(member_named(name, abi::JsonValueType_Object).get()->GetObject(object));
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonObject::GetNamedArray(HSTRING name, abi::IJsonArray** array) noexcept try {
    if (!array) return null_result_pointer();
    *array = nullptr;
    comkit::check(member_named(name, abi::JsonValueType_Array).get()->GetArray(array));
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonObject::GetNamedString(HSTRING name, HSTRING* text) noexcept try {
    if (!text) return null_result_pointer();
    *text = nullptr;
    honour_fault_point(PlatformFault_JsonGetNamedString);
    comkit::check(member_named(name, abi::JsonValueType_String).get()->GetString(text));
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonObject::GetNamedNumber(HSTRING name, double* number) noexcept try {
    if (!number) return null_result_pointer();
    honour_fault_point(PlatformFault_JsonGetNamedNumber);
    // The number is written by the member itself, after both the name and the kind have passed.
    comkit::check(member_named(name, abi::JsonValueType_Number).get()->GetNumber(number));
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonObject::GetNamedBoolean(HSTRING name, boolean* flag) noexcept try {
    if (!flag) return null_result_pointer();
    honour_fault_point(PlatformFault_JsonGetNamedBoolean);
    comkit::check(member_named(name, abi::JsonValueType_Boolean).get()->GetBoolean(flag));
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

}  // namespace platform::json
