// Windows.Data.Json.JsonValue: a null, a boolean, a number or a string. Its content never
// changes, so any number of threads may read it at once. A string keeps its units in the same
// allocation as the value, but for a long one made from a caller's string, which the value
// shares (a heap string is shared, not copied).
#pragma once

#include <cstddef>
#include <string_view>

#include "comkit/hstring.h"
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

    // Lack of memory throws.
    static comkit::com_ptr<JsonValue> null_value();
    static comkit::com_ptr<JsonValue> boolean_value(bool flag);
    static comkit::com_ptr<JsonValue> number_value(double number);
    static comkit::com_ptr<JsonValue> string_value(std::u16string_view text);
    static comkit::com_ptr<JsonValue> string_value(comkit::hstring text);
    // A caller's string: copied up to kCopiedUpTo units, shared beyond.
    static comkit::com_ptr<JsonValue> string_value(HSTRING text);

    bool boolean() const noexcept { return m_flag; }
    double number() const noexcept { return m_number; }
    std::u16string_view string() const noexcept {
        return m_kept.empty() ? std::u16string_view(units(), m_length) : m_kept.view();
    }

    // The units that follow a string value in its allocation.
    struct trailing_units {
        std::size_t count;
    };
    static void* operator new(std::size_t bytes, trailing_units extra);
    static void operator delete(void* memory, trailing_units) noexcept;
    static void operator delete(void* memory) noexcept;

private:
    // Copying this many units costs less than sharing the string, whose count two locked writes
    // change (and which threads that pass the same string would pass between their cores).
    static constexpr std::size_t kCopiedUpTo = 256;

    explicit JsonValue(abi::JsonValueType kind) noexcept : node(kind) {}
    const char16_t* units() const noexcept { return reinterpret_cast<const char16_t*>(this + 1); }
    static comkit::com_ptr<JsonValue> make(abi::JsonValueType kind, std::size_t units);

    bool m_flag = false;
    double m_number = 0;
    std::size_t m_length = 0;
    comkit::hstring m_kept;
};

}  // namespace platform::json
