/*
 * Carries calls on the JSON statics to the parser and to the makers of values, and hands the
 * results out as interface pointers. The work runs inside comkit::shell, because the methods are
 * noexcept while the code within reports failures by throwing. Parse and TryParse use the same
 * parser and differ in what a refused text becomes: a failure of the call, or S_OK with a null
 * result and succeeded at 0.
 */
#include "activation/factories.h"

#include <cmath>

#include "comkit/failure.h"
#include "comkit/shell.h"
#include "model/json_array.h"
#include "model/json_object.h"
#include "model/json_value.h"
#include "support/failure.h"
#include "support/hstring_view.h"
#include "text/parser.h"

namespace platform::json {

namespace {

// Parse: the value, or the refusal as a failure of the call.
template <typename Value>
Value value_or_fail(outcome_of<Value> outcome) {
    // This throws, so it may be called only inside a shell body; an exception leaving a noexcept
    // method would end the process.
    if (FAILED(outcome.refusal)) comkit::throw_failure(outcome.refusal, outcome.reason);
    // A member of a local is not moved implicitly on return, hence the explicit move.
    return std::move(outcome.value);
}

}  // namespace

HRESULT JsonObjectFactory::ActivateInstance(IInspectable** instance) noexcept {
    return comkit::shell<null_result_pointer>(instance, [] {
        honour_fault_point(PlatformFault_JsonActivateInstance);
        return comkit::as_interface<abi::IJsonObject>(comkit::make_self<JsonObject>());
    });
}

HRESULT JsonObjectFactory::Parse(HSTRING text, abi::IJsonObject** object) noexcept {
    return comkit::shell<null_result_pointer>(object, [&] {
        honour_fault_point(PlatformFault_JsonParse);
        return value_or_fail(parse_object(view_of(text)));
    });
}

HRESULT JsonObjectFactory::TryParse(HSTRING text, abi::IJsonObject** object, boolean* succeeded) noexcept {
    // Both pointers are checked before either is written. Both results are then cleared, so every
    // later way out without a value leaves null and 0.
    if (!object || !succeeded) return null_result_pointer();
    *object = nullptr;
    *succeeded = 0;
    return comkit::shell([&] {
        // Only failures other than a refusal of the text fail the call.
        honour_fault_point(PlatformFault_JsonTryParse);
        // Takes only the value and drops the refusal's code and reason; a null value is what marks
        // a refusal. For [1], which is no object, the call answers S_OK with succeeded still 0.
        comkit::com_ptr<abi::IJsonObject> parsed = parse_object(view_of(text)).value;
        if (!parsed) return;
        comkit::hand_over(std::move(parsed), object);
        comkit::hand_over(true, succeeded);
    });
}

HRESULT JsonValueFactory::ActivateInstance(IInspectable** instance) noexcept {
    if (!instance) return null_result_pointer();
    *instance = nullptr;
    // Returned rather than thrown, as no shell surrounds this method to catch it.
    return comkit::originate_failure(E_NOTIMPL, u"a JsonValue is made by its statics, not by activation");
}

HRESULT JsonValueFactory::Parse(HSTRING text, abi::IJsonValue** value) noexcept {
    return comkit::shell<null_result_pointer>(value, [&] {
        honour_fault_point(PlatformFault_JsonParse);
        // The parser's result is a temporary that ends with this statement, so the caller's
        // reference has to be made from it within the same expression.
        return comkit::com_ptr<abi::IJsonValue>::copy_from(value_or_fail(parse(view_of(text))).get());
    });
}

HRESULT JsonValueFactory::TryParse(HSTRING text, abi::IJsonValue** value, boolean* succeeded) noexcept {
    if (!value || !succeeded) return null_result_pointer();
    *value = nullptr;
    *succeeded = 0;
    return comkit::shell([&] {
        // Only failures other than a refusal of the text fail the call.
        honour_fault_point(PlatformFault_JsonTryParse);
        // Held by name until the lambda ends, which keeps the raw pointer below valid while the
        // caller's reference is made.
        const held_value parsed = parse(view_of(text)).value;
        if (!parsed) return;
        comkit::hand_over(comkit::com_ptr<abi::IJsonValue>::copy_from(parsed.get()), value);
        comkit::hand_over(true, succeeded);
    });
}

HRESULT JsonValueFactory::CreateBooleanValue(boolean flag, abi::IJsonValue** value) noexcept {
    return comkit::shell<null_result_pointer>(value, [&] {
        honour_fault_point(PlatformFault_JsonCreateBooleanValue);
        // A boolean is a whole byte, so any value but 0 counts as true: 2 becomes true.
        return comkit::as_interface<abi::IJsonValue>(JsonValue::boolean_value(flag != 0));
    });
}

HRESULT JsonValueFactory::CreateNumberValue(double number, abi::IJsonValue** value) noexcept {
    return comkit::shell<null_result_pointer>(value, [&] {
        honour_fault_point(PlatformFault_JsonCreateNumberValue);
        // JSON has no spelling for NaN or the infinities, so they are stopped before a value
        // exists that could not be written as JSON.
        if (!std::isfinite(number)) comkit::throw_failure(E_INVALIDARG, u"a JSON number must be finite");
        return comkit::as_interface<abi::IJsonValue>(JsonValue::number_value(number));
    });
}

HRESULT JsonValueFactory::CreateStringValue(HSTRING text, abi::IJsonValue** value) noexcept {
    return comkit::shell<null_result_pointer>(value, [&] {
        honour_fault_point(PlatformFault_JsonCreateStringValue);
        return comkit::as_interface<abi::IJsonValue>(JsonValue::string_value(text));
    });
}

HRESULT JsonArrayFactory::ActivateInstance(IInspectable** instance) noexcept {
    return comkit::shell<null_result_pointer>(
        instance, [] { return comkit::as_interface<abi::IJsonArray>(comkit::make_self<JsonArray>()); });
}

}  // namespace platform::json
