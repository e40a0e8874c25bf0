// IJsonObject, written once for the object built by a caller and the object of a parsed text.
// D has `std::optional<found_value> find(std::u16string_view name)` and
// `void set(std::u16string_view name, abi::IJsonValue* value)`.
#pragma once

#include <optional>

#include "model/found_value.h"
#include "model/value_members.h"
#include "support/failure.h"
#include "support/hstring_view.h"

namespace platform::json {

template <typename D, typename Base>
class object_members : public value_members<D, Base> {
public:
    HRESULT STDMETHODCALLTYPE GetNamedValue(HSTRING name, abi::IJsonValue** value) noexcept override try {
        if (!value) return null_result_pointer();
        *value = nullptr;
        honour_fault_point(PlatformFault_JsonGetNamedValue);
        member_named(name).read_value(value);
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE SetNamedValue(HSTRING name, abi::IJsonValue* value) noexcept override try {
        honour_fault_point(PlatformFault_JsonSetNamedValue);
        if (!value) comkit::throw_failure(E_INVALIDARG, u"the JSON value to set is null");
        self().set(view_of(name), value);
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetNamedObject(HSTRING name, abi::IJsonObject** object) noexcept override try {
        if (!object) return null_result_pointer();
        *object = nullptr;
        honour_fault_point(PlatformFault_JsonGetNamedObject);
        member_named(name).read_object(object);
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetNamedArray(HSTRING name, abi::IJsonArray** array) noexcept override try {
        if (!array) return null_result_pointer();
        *array = nullptr;
        member_named(name).read_array(array);
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetNamedString(HSTRING name, HSTRING* text) noexcept override try {
        if (!text) return null_result_pointer();
        *text = nullptr;
        honour_fault_point(PlatformFault_JsonGetNamedString);
        member_named(name).read_string(text);
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetNamedNumber(HSTRING name, double* number) noexcept override try {
        if (!number) return null_result_pointer();
        honour_fault_point(PlatformFault_JsonGetNamedNumber);
        *number = member_named(name).read_number();
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetNamedBoolean(HSTRING name, boolean* flag) noexcept override try {
        if (!flag) return null_result_pointer();
        honour_fault_point(PlatformFault_JsonGetNamedBoolean);
        *flag = member_named(name).read_boolean() ? 1 : 0;
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

private:
    D& self() noexcept { return static_cast<D&>(*this); }

    // Fails with WEB_E_JSON_VALUE_NOT_FOUND when there is no such member.
    found_value member_named(HSTRING name) {
        std::optional<found_value> found = self().find(view_of(name));
        if (!found) comkit::throw_failure(WEB_E_JSON_VALUE_NOT_FOUND, u"the JSON object has no member of that name");
        return *found;
    }
};

}  // namespace platform::json
