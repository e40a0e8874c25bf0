#include "activation/factories.h"

#include <cmath>

#include "comkit/failure.h"
#include "comkit/result_slot.h"
#include "model/json_array.h"
#include "model/json_object.h"
#include "model/json_value.h"
#include "support/failure.h"
#include "support/hstring_view.h"
#include "text/parser.h"

namespace platform::json {

namespace {

// Parse: the value, or the refusal as a failure of the call.
held_value parse_or_fail(HSTRING text, accepted_top top) {
    honour_fault_point(PlatformFault_JsonParse);
    parse_outcome outcome = parse(view_of(text), top);
    if (FAILED(outcome.refusal)) comkit::throw_failure(outcome.refusal, outcome.reason);
    return std::move(outcome.value);
}

// TryParse: the value, or nothing for refused text; only other failures fail the call.
held_value parse_or_nothing(HSTRING text, accepted_top top) {
    honour_fault_point(PlatformFault_JsonTryParse);
    return parse(view_of(text), top).value;
}

}  // namespace

HRESULT JsonObjectFactory::ActivateInstance(IInspectable** instance) noexcept try {
    if (!instance) return null_result_pointer();
    *instance = nullptr;
    honour_fault_point(PlatformFault_JsonActivateInstance);
    comkit::hand_over(comkit::as_interface<abi::IJsonObject>(comkit::make_self<JsonObject>()), instance);
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonObjectFactory::Parse(HSTRING text, abi::IJsonObject** object) noexcept try {
    if (!object) return null_result_pointer();
    *object = nullptr;
    const held_value parsed = parse_or_fail(text, accepted_top::object_only);
    comkit::check(parsed.get()->GetObject(object));
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonObjectFactory::TryParse(HSTRING text, abi::IJsonObject** object, boolean* succeeded) noexcept try {
    if (!object || !succeeded) return null_result_pointer();
    *object = nullptr;
    *succeeded = 0;
    const held_value parsed = parse_or_nothing(text, accepted_top::object_only);
    if (parsed) {
        comkit::check(parsed.get()->GetObject(object));
        *succeeded = 1;
    }
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonValueFactory::ActivateInstance(IInspectable** instance) noexcept {
    if (!instance) return null_result_pointer();
    *instance = nullptr;
    return comkit::originate_failure(E_NOTIMPL, u"a JsonValue is made by its statics, not by activation");
}

HRESULT JsonValueFactory::Parse(HSTRING text, abi::IJsonValue** value) noexcept try {
    if (!value) return null_result_pointer();
    *value = nullptr;
    comkit::hand_over(comkit::com_ptr<abi::IJsonValue>::copy_from(parse_or_fail(text, accepted_top::any_value).get()), value);
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonValueFactory::TryParse(HSTRING text, abi::IJsonValue** value, boolean* succeeded) noexcept try {
    if (!value || !succeeded) return null_result_pointer();
    *value = nullptr;
    *succeeded = 0;
    const held_value parsed = parse_or_nothing(text, accepted_top::any_value);
    if (parsed) {
        comkit::hand_over(comkit::com_ptr<abi::IJsonValue>::copy_from(parsed.get()), value);
        *succeeded = 1;
    }
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonValueFactory::CreateBooleanValue(boolean flag, abi::IJsonValue** value) noexcept try {
    if (!value) return null_result_pointer();
    *value = nullptr;
    honour_fault_point(PlatformFault_JsonCreateBooleanValue);
    comkit::hand_over(comkit::as_interface<abi::IJsonValue>(JsonValue::boolean_value(flag != 0)), value);
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonValueFactory::CreateNumberValue(double number, abi::IJsonValue** value) noexcept try {
    if (!value) return null_result_pointer();
    *value = nullptr;
    honour_fault_point(PlatformFault_JsonCreateNumberValue);
    if (!std::isfinite(number)) comkit::throw_failure(E_INVALIDARG, u"a JSON number must be finite");
    comkit::hand_over(comkit::as_interface<abi::IJsonValue>(JsonValue::number_value(number)), value);
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonValueFactory::CreateStringValue(HSTRING text, abi::IJsonValue** value) noexcept try {
    if (!value) return null_result_pointer();
    *value = nullptr;
    honour_fault_point(PlatformFault_JsonCreateStringValue);
    comkit::hand_over(comkit::as_interface<abi::IJsonValue>(JsonValue::string_value(comkit::hstring::take_argument(text))), value);
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonArrayFactory::ActivateInstance(IInspectable** instance) noexcept try {
    if (!instance) return null_result_pointer();
    *instance = nullptr;
    comkit::hand_over(comkit::as_interface<abi::IJsonArray>(comkit::make_self<JsonArray>()), instance);
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

}  // namespace platform::json
