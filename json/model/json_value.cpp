#include "model/json_value.h"

#include <algorithm>

#include "support/failure.h"
#include "support/hstring_view.h"

namespace platform::json {

void* JsonValue::operator new(std::size_t bytes, trailing_units extra) {
    return ::operator new(bytes + extra.count * sizeof(char16_t));
}

void JsonValue::operator delete(void* memory, trailing_units) noexcept { ::operator delete(memory); }

void JsonValue::operator delete(void* memory) noexcept { ::operator delete(memory); }

comkit::com_ptr<JsonValue> JsonValue::make(abi::JsonValueType kind, std::size_t units) {
    static_assert(alignof(JsonValue) >= alignof(char16_t));
    return comkit::com_ptr<JsonValue>::attach(new (trailing_units{units}) JsonValue(kind));
}

comkit::com_ptr<JsonValue> JsonValue::null_value() { return make(abi::JsonValueType_Null, 0); }

comkit::com_ptr<JsonValue> JsonValue::boolean_value(bool flag) {
    auto value = make(abi::JsonValueType_Boolean, 0);
    value->m_flag = flag;
    return value;
}

comkit::com_ptr<JsonValue> JsonValue::number_value(double number) {
    auto value = make(abi::JsonValueType_Number, 0);
    value->m_number = number;
    return value;
}

comkit::com_ptr<JsonValue> JsonValue::string_value(std::u16string_view text) {
    auto value = make(abi::JsonValueType_String, text.size());
    std::copy(text.begin(), text.end(), reinterpret_cast<char16_t*>(value.get() + 1));
    value->m_length = text.size();
    return value;
}

comkit::com_ptr<JsonValue> JsonValue::string_value(HSTRING text) {
    const std::u16string_view units = view_of(text);
    if (units.size() <= kCopiedUpTo) return string_value(units);
    return string_value(comkit::hstring::take_argument(text));
}

comkit::com_ptr<JsonValue> JsonValue::string_value(comkit::hstring text) {
    auto value = make(abi::JsonValueType_String, 0);
    value->m_kept = std::move(text);
    return value;
}

}  // namespace platform::json
