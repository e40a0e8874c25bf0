/*
 * Reads array elements by index through each element's own interface. Every getter rejects a null
 * result pointer, lets element_at check the bound and the kind, and then calls the matching getter
 * of the element. Exceptions end in the catch of the getter, which returns them as an HRESULT.
 */
#include "model/json_array.h"

#include "support/failure.h"

namespace platform::json {

// The bound is checked before the kind, so an index past the end gives E_BOUNDS whatever kind was
// asked for. The reference points into m_elements and holds only while that vector is unchanged.
const held_value& JsonArray::element_at(UINT32 index, abi::JsonValueType kind) const {
    if (index >= m_elements.size()) comkit::throw_failure(E_BOUNDS, u"the index is past the end of the JSON array");
    const held_value& found = m_elements[index];
    // A library value is checked by its node, without a virtual call; a value made elsewhere has
    // no node and is asked for its kind.
    if (const node* own = found.own_node()) {
        require_kind(*own, kind);
    } else if (found.kind() != kind) {
        comkit::throw_failure(E_ILLEGAL_METHOD_CALL, u"the JSON element is of another kind");
    }
    return found;
}

HRESULT JsonArray::GetObjectAt(UINT32 index, abi::IJsonObject** object) noexcept try {
    if (!object) return null_result_pointer();
    *object = nullptr;
    // The element's own failure code is thrown by check and comes back through the catch below.
    comkit::check(element_at(index, abi::JsonValueType_Object).get()->GetObject(object));
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonArray::GetArrayAt(UINT32 index, abi::IJsonArray** array) noexcept try {
    if (!array) return null_result_pointer();
    *array = nullptr;
    comkit::check(element_at(index, abi::JsonValueType_Array).get()->GetArray(array));
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonArray::GetStringAt(UINT32 index, HSTRING* text) noexcept try {
    if (!text) return null_result_pointer();
    *text = nullptr;
    comkit::check(element_at(index, abi::JsonValueType_String).get()->GetString(text));
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonArray::GetNumberAt(UINT32 index, double* number) noexcept try {
    if (!number) return null_result_pointer();
    // A failed bound or kind check throws before GetNumber is called, so the caller's number is
    // not touched then.
    comkit::check(element_at(index, abi::JsonValueType_Number).get()->GetNumber(number));
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

HRESULT JsonArray::GetBooleanAt(UINT32 index, boolean* flag) noexcept try {
    if (!flag) return null_result_pointer();
    comkit::check(element_at(index, abi::JsonValueType_Boolean).get()->GetBoolean(flag));
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

}  // namespace platform::json
