// IJsonArray, written once for the array built by a caller and the array of a parsed text.
// D has `std::size_t size()` and `found_value at(std::size_t index)`.
#pragma once

#include "model/found_value.h"
#include "model/value_members.h"
#include "support/failure.h"

namespace platform::json {

template <typename D, typename Base>
class array_members : public value_members<D, Base> {
public:
    HRESULT STDMETHODCALLTYPE GetObjectAt(UINT32 index, abi::IJsonObject** object) noexcept override try {
        if (!object) return null_result_pointer();
        *object = nullptr;
        element_at(index).read_object(object);
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetArrayAt(UINT32 index, abi::IJsonArray** array) noexcept override try {
        if (!array) return null_result_pointer();
        *array = nullptr;
        element_at(index).read_array(array);
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetStringAt(UINT32 index, HSTRING* text) noexcept override try {
        if (!text) return null_result_pointer();
        *text = nullptr;
        element_at(index).read_string(text);
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetNumberAt(UINT32 index, double* number) noexcept override try {
        if (!number) return null_result_pointer();
        *number = element_at(index).read_number();
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetBooleanAt(UINT32 index, boolean* flag) noexcept override try {
        if (!flag) return null_result_pointer();
        *flag = element_at(index).read_boolean() ? 1 : 0;
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

private:
    D& self() noexcept { return static_cast<D&>(*this); }

    found_value element_at(UINT32 index) {
        if (index >= self().size()) comkit::throw_failure(E_BOUNDS, u"the index is past the end of the JSON array");
        return self().at(index);
    }
};

}  // namespace platform::json
