// IJsonObject, written once for the object built by a caller and the object of a parsed text.
// D has `std::optional<found_value> find(std::u16string_view name)` and
// `void set(std::u16string_view name, abi::IJsonValue* value)`.
#pragma once

#include <optional>

#include "comkit/shell.h"
#include "model/found_value.h"
#include "model/value_members.h"
#include "support/failure.h"
#include "support/hstring_view.h"

namespace platform::json {

template <typename D, typename Base>
class object_members : public value_members<D, Base> {
public:
    HRESULT STDMETHODCALLTYPE GetNamedValue(HSTRING name, abi::IJsonValue** value) noexcept override {
        return comkit::shell<null_result_pointer>(value, [&] {
            honour_fault_point(PlatformFault_JsonGetNamedValue);
            return member_named(name).read_value();
        });
    }

    HRESULT STDMETHODCALLTYPE SetNamedValue(HSTRING name, abi::IJsonValue* value) noexcept override {
        return comkit::shell([&] {
            honour_fault_point(PlatformFault_JsonSetNamedValue);
            if (!value) comkit::throw_failure(E_INVALIDARG, u"the JSON value to set is null");
            self().set(view_of(name), value);
        });
    }

    HRESULT STDMETHODCALLTYPE GetNamedObject(HSTRING name, abi::IJsonObject** object) noexcept override {
        return comkit::shell<null_result_pointer>(object, [&] {
            honour_fault_point(PlatformFault_JsonGetNamedObject);
            return member_named(name).read_object();
        });
    }

    HRESULT STDMETHODCALLTYPE GetNamedArray(HSTRING name, abi::IJsonArray** array) noexcept override {
        return comkit::shell<null_result_pointer>(array, [&] { return member_named(name).read_array(); });
    }

    HRESULT STDMETHODCALLTYPE GetNamedString(HSTRING name, HSTRING* text) noexcept override {
        return comkit::shell<null_result_pointer>(text, [&] {
            honour_fault_point(PlatformFault_JsonGetNamedString);
            return member_named(name).read_string();
        });
    }

    HRESULT STDMETHODCALLTYPE GetNamedNumber(HSTRING name, double* number) noexcept override {
        return comkit::shell<null_result_pointer>(number, [&] {
            honour_fault_point(PlatformFault_JsonGetNamedNumber);
            return member_named(name).read_number();
        });
    }

    HRESULT STDMETHODCALLTYPE GetNamedBoolean(HSTRING name, boolean* flag) noexcept override {
        return comkit::shell<null_result_pointer>(flag, [&] {
            honour_fault_point(PlatformFault_JsonGetNamedBoolean);
            return member_named(name).read_boolean();
        });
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
