#include "model/json_value.h"

#include "model/value_reads.h"
#include "support/failure.h"

namespace platform::json {

comkit::com_ptr<JsonValue> JsonValue::null_value() {
    return comkit::make_self<JsonValue>(abi::JsonValueType_Null, content{});
}

comkit::com_ptr<JsonValue> JsonValue::boolean_value(bool flag) {
    return comkit::make_self<JsonValue>(abi::JsonValueType_Boolean, content{flag});
}

comkit::com_ptr<JsonValue> JsonValue::number_value(double number) {
    return comkit::make_self<JsonValue>(abi::JsonValueType_Number, content{number});
}

comkit::com_ptr<JsonValue> JsonValue::string_value(std::u16string text) {
    return comkit::make_self<JsonValue>(abi::JsonValueType_String, content{std::move(text)});
}

void require_kind(const node& value, abi::JsonValueType kind) {
    if (value.kind() == kind) return;
    switch (kind) {
    case abi::JsonValueType_Object: comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON value is not an object");
    case abi::JsonValueType_Array: comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON value is not an array");
    case abi::JsonValueType_String: comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON value is not a string");
    case abi::JsonValueType_Number: comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON value is not a number");
    case abi::JsonValueType_Boolean: comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON value is not a boolean");
    case abi::JsonValueType_Null: break;
    }
    comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON value is not null");
}

// A node of a scalar kind is always a JsonValue.
const std::u16string& string_of(const node& value) {
    require_kind(value, abi::JsonValueType_String);
    return static_cast<const JsonValue&>(value).string();
}

double number_of(const node& value) {
    require_kind(value, abi::JsonValueType_Number);
    return static_cast<const JsonValue&>(value).number();
}

bool boolean_of(const node& value) {
    require_kind(value, abi::JsonValueType_Boolean);
    return static_cast<const JsonValue&>(value).boolean();
}

}  // namespace platform::json
