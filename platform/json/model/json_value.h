// Windows.Data.Json.JsonValue: a null, a boolean, a number or a string. Its content never
// changes, so any number of threads may read it at once.
#pragma once

#include <string>
#include <variant>

#include "comkit/implements.h"
#include "model/node.h"
#include "model/value_members.h"
#include "support/live_object.h"

namespace platform::json {

class JsonValue final : public value_members<JsonValue, comkit::implements<JsonValue, abi::IJsonValue, INodeSource>>,
                        public node,
                        private live_object {
public:
    static constexpr std::u16string_view class_name = RuntimeClass_Windows_Data_Json_JsonValue;

    static comkit::com_ptr<JsonValue> null_value();
    static comkit::com_ptr<JsonValue> boolean_value(bool flag);
    static comkit::com_ptr<JsonValue> number_value(double number);
    static comkit::com_ptr<JsonValue> string_value(std::u16string text);

    using content = std::variant<std::monostate, bool, double, std::u16string>;
    JsonValue(abi::JsonValueType kind, content value) : node(kind), m_content(std::move(value)) {}

    bool boolean() const noexcept { return std::get<bool>(m_content); }
    double number() const noexcept { return std::get<double>(m_content); }
    const std::u16string& string() const noexcept { return std::get<std::u16string>(m_content); }

private:
    content m_content;
};

}  // namespace platform::json
