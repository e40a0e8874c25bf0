// IJsonValue, written once for every class of this library from the class's node: GetObject of
// an object and GetArray of an array give the value itself; the other typed reads fail with
// E_ILLEGAL_METHOD_CALL unless the kind is theirs.
#pragma once

#include "comkit/failure.h"
#include "comkit/hstring.h"
#include "comkit/result_slot.h"
#include "model/node.h"
#include "model/value_reads.h"
#include "support/failure.h"
#include "text/writer.h"

namespace platform::json {

// Base is the class's comkit::implements; D derives from node too.
template <typename D, typename Base>
class value_members : public Base {
public:
    HRESULT STDMETHODCALLTYPE get_ValueType(abi::JsonValueType* kind) noexcept override {
        if (!kind) return null_result_pointer();
        *kind = self().kind();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Stringify(HSTRING* text) noexcept override try {
        if (!text) return null_result_pointer();
        *text = nullptr;
        honour_fault_point(PlatformFault_JsonStringify);
        comkit::hand_over(stringify(self()), text);
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetString(HSTRING* text) noexcept override try {
        if (!text) return null_result_pointer();
        *text = nullptr;
        comkit::hand_over(comkit::hstring(string_of(self())), text);
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetNumber(double* number) noexcept override try {
        if (!number) return null_result_pointer();
        *number = number_of(self());
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetBoolean(boolean* flag) noexcept override try {
        if (!flag) return null_result_pointer();
        *flag = boolean_of(self()) ? 1 : 0;
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetArray(abi::IJsonArray** array) noexcept override try {
        if (!array) return null_result_pointer();
        *array = nullptr;
        require_kind(self(), abi::JsonValueType_Array);
        comkit::check(this->QueryInterface(comkit::iid_of<abi::IJsonArray>(), reinterpret_cast<void**>(array)));
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    HRESULT STDMETHODCALLTYPE GetObject(abi::IJsonObject** object) noexcept override try {
        if (!object) return null_result_pointer();
        *object = nullptr;
        require_kind(self(), abi::JsonValueType_Object);
        comkit::check(this->QueryInterface(comkit::iid_of<abi::IJsonObject>(), reinterpret_cast<void**>(object)));
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    const node* STDMETHODCALLTYPE get_node() noexcept override { return &self(); }

private:
    const D& self() const noexcept { return static_cast<const D&>(*this); }
};

}  // namespace platform::json
