#include "model/value_reads.h"

#include "model/json_value.h"
#include "model/parsed_parts.h"
#include "support/failure.h"

namespace platform::json {

void require_kind(abi::JsonValueType actual, abi::JsonValueType kind) {
    if (actual == kind) return;
    switch (kind) {
        case abi::JsonValueType_Object:
            comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON value is not an object");
        case abi::JsonValueType_Array: comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON value is not an array");
        case abi::JsonValueType_String: comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON value is not a string");
        case abi::JsonValueType_Number: comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON value is not a number");
        case abi::JsonValueType_Boolean:
            comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON value is not a boolean");
        case abi::JsonValueType_Null: break;
    }
    comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON value is not null");
}

// A node of a scalar kind is a JsonValue, or a parsed_value.
std::u16string_view string_of(const node& value) {
    require_kind(value, abi::JsonValueType_String);
    if (value.is_parsed()) {
        const auto& parsed = static_cast<const parsed_value&>(value);
        return parsed.document().text_of(parsed.record());
    }
    return static_cast<const JsonValue&>(value).string();
}

double number_of(const node& value) {
    require_kind(value, abi::JsonValueType_Number);
    if (value.is_parsed()) return static_cast<const parsed_value&>(value).record().number;
    return static_cast<const JsonValue&>(value).number();
}

bool boolean_of(const node& value) {
    require_kind(value, abi::JsonValueType_Boolean);
    if (value.is_parsed()) return static_cast<const parsed_value&>(value).record().flag;
    return static_cast<const JsonValue&>(value).boolean();
}

}  // namespace platform::json
