#include "model/found_value.h"

#include "comkit/failure.h"
#include "comkit/hstring.h"
#include "model/parsed_parts.h"
#include "model/value_reads.h"
#include "support/failure.h"

namespace platform::json {

void found_value::require_other(abi::JsonValueType kind) const {
    if (m_record) return require_kind(m_record->kind, kind);
    if (const node* own = m_held->own_node()) return require_kind(*own, kind);
    if (m_held->kind() != kind) comkit::throw_failure(E_ILLEGAL_METHOD_CALL, m_other_kind);
}

abi::IJsonValue* found_value::reached() const {
    return m_record ? parsed_document::interface_of(m_document->reach(*m_record)) : m_held->get();
}

comkit::com_ptr<abi::IJsonObject> found_value::read_object() const {
    require(abi::JsonValueType_Object);
    // A parsed container's wrapper is there from the start: no call through its interface.
    if (m_record) return comkit::com_ptr<abi::IJsonObject>::copy_from(&m_document->object_of(*m_record));
    comkit::com_ptr<abi::IJsonObject> object;
    comkit::check(reached()->GetObject(object.put()));
    return object;
}

comkit::com_ptr<abi::IJsonArray> found_value::read_array() const {
    require(abi::JsonValueType_Array);
    if (m_record) return comkit::com_ptr<abi::IJsonArray>::copy_from(&m_document->array_of(*m_record));
    comkit::com_ptr<abi::IJsonArray> array;
    comkit::check(reached()->GetArray(array.put()));
    return array;
}

comkit::hstring found_value::read_string() const {
    require(abi::JsonValueType_String);
    if (m_record) return comkit::hstring(m_document->text_of(*m_record));
    comkit::hstring text;
    comkit::check(m_held->get()->GetString(text.put()));
    return text;
}

double found_value::read_number() const {
    require(abi::JsonValueType_Number);
    if (m_record) return m_record->number;
    double number = 0;
    comkit::check(m_held->get()->GetNumber(&number));
    return number;
}

bool found_value::read_boolean() const {
    require(abi::JsonValueType_Boolean);
    if (m_record) return m_record->flag;
    boolean flag = 0;
    comkit::check(m_held->get()->GetBoolean(&flag));
    return flag != 0;
}

comkit::com_ptr<abi::IJsonValue> found_value::read_value() const {
    return comkit::com_ptr<abi::IJsonValue>::copy_from(reached());
}

}  // namespace platform::json
