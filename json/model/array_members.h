// IJsonArray, written once for the array built by a caller and the array of a parsed text.
// D has `std::size_t size()` and `found_value at(std::size_t index)`.
#pragma once

#include "comkit/shell.h"
#include "model/found_value.h"
#include "model/value_members.h"
#include "support/failure.h"

namespace platform::json {

template <typename D, typename Base>
class array_members : public value_members<D, Base> {
public:
    HRESULT STDMETHODCALLTYPE GetObjectAt(UINT32 index, abi::IJsonObject** object) noexcept override {
        return comkit::shell<null_result_pointer>(object, [&] { return element_at(index).read_object(); });
    }

    HRESULT STDMETHODCALLTYPE GetArrayAt(UINT32 index, abi::IJsonArray** array) noexcept override {
        return comkit::shell<null_result_pointer>(array, [&] { return element_at(index).read_array(); });
    }

    HRESULT STDMETHODCALLTYPE GetStringAt(UINT32 index, HSTRING* text) noexcept override {
        return comkit::shell<null_result_pointer>(text, [&] { return element_at(index).read_string(); });
    }

    HRESULT STDMETHODCALLTYPE GetNumberAt(UINT32 index, double* number) noexcept override {
        return comkit::shell<null_result_pointer>(number, [&] { return element_at(index).read_number(); });
    }

    HRESULT STDMETHODCALLTYPE GetBooleanAt(UINT32 index, boolean* flag) noexcept override {
        return comkit::shell<null_result_pointer>(flag, [&] { return element_at(index).read_boolean(); });
    }

private:
    D& self() noexcept { return static_cast<D&>(*this); }

    found_value element_at(UINT32 index) {
        if (index >= self().size()) comkit::throw_failure(E_BOUNDS, u"the index is past the end of the JSON array");
        return self().at(index);
    }
};

}  // namespace platform::json
