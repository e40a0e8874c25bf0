// The value that a read of a container found: a value that the container holds, or a record of
// a parsed document, read where it lies. Each read fails with E_ILLEGAL_METHOD_CALL when the
// value is of another kind.
#pragma once

#include "comkit/com_ptr.h"
#include "comkit/hstring.h"
#include "model/held_value.h"
#include "model/parsed_document.h"
#include "winstring.h"

namespace platform::json {

inline constexpr const char16_t* kOtherKindOfMember = u"the JSON member is of another kind";

class found_value {
public:
    // `other_kind` is the message for a value made elsewhere that is of another kind.
    found_value(const held_value& held, const char16_t* other_kind) noexcept
        : m_held(&held), m_other_kind(other_kind) {}
    found_value(parsed_document& document, const parsed_record& record) noexcept
        : m_document(&document), m_record(&record) {}

    comkit::com_ptr<abi::IJsonObject> read_object() const;
    comkit::com_ptr<abi::IJsonArray> read_array() const;
    comkit::hstring read_string() const;
    double read_number() const;
    bool read_boolean() const;
    // The value itself, whatever its kind.
    comkit::com_ptr<abi::IJsonValue> read_value() const;

private:
    // A parsed value of the kind asked for is the common case: checked here, the rest out of line.
    void require(abi::JsonValueType kind) const {
        if (!m_record || m_record->kind != kind) require_other(kind);
    }
    void require_other(abi::JsonValueType kind) const;
    abi::IJsonValue* reached() const;

    const held_value* m_held = nullptr;
    const char16_t* m_other_kind = nullptr;
    parsed_document* m_document = nullptr;
    const parsed_record* m_record = nullptr;
};

}  // namespace platform::json
