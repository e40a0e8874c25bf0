// IJsonValue, written once for every class of this library from the class's node: GetObject of
// an object and GetArray of an array give the value itself; the other typed reads fail with
// E_ILLEGAL_METHOD_CALL unless the kind is theirs.
#pragma once

#include <type_traits>

#include "comkit/com_ptr.h"
#include "comkit/hstring.h"
#include "comkit/shell.h"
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
        return comkit::shell<null_result_pointer>(kind, [&] { return self().kind(); });
    }

    HRESULT STDMETHODCALLTYPE Stringify(HSTRING* text) noexcept override {
        return comkit::shell<null_result_pointer>(text, [&] {
            honour_fault_point(PlatformFault_JsonStringify);
            return stringify(self());
        });
    }

    HRESULT STDMETHODCALLTYPE GetString(HSTRING* text) noexcept override {
        return comkit::shell<null_result_pointer>(text, [&] { return comkit::hstring(string_of(self())); });
    }

    HRESULT STDMETHODCALLTYPE GetNumber(double* number) noexcept override {
        return comkit::shell<null_result_pointer>(number, [&] { return number_of(self()); });
    }

    HRESULT STDMETHODCALLTYPE GetBoolean(boolean* flag) noexcept override {
        return comkit::shell<null_result_pointer>(flag, [&] { return boolean_of(self()); });
    }

    HRESULT STDMETHODCALLTYPE GetArray(abi::IJsonArray** array) noexcept override {
        return comkit::shell<null_result_pointer>(array,
                                                  [&] { return itself_as<abi::IJsonArray>(abi::JsonValueType_Array); });
    }

    HRESULT STDMETHODCALLTYPE GetObject(abi::IJsonObject** object) noexcept override {
        return comkit::shell<null_result_pointer>(
            object, [&] { return itself_as<abi::IJsonObject>(abi::JsonValueType_Object); });
    }

    const node* STDMETHODCALLTYPE get_node() noexcept override { return &self(); }

private:
    const D& self() const noexcept { return static_cast<const D&>(*this); }

    // The value itself as its container interface, when it is of that kind: the interface that
    // QueryInterface would find, reached without asking for it.
    template <typename I>
    comkit::com_ptr<I> itself_as(abi::JsonValueType kind) {
        require_kind(self(), kind);
        if constexpr (std::is_base_of_v<I, D>) {
            return comkit::com_ptr<I>::copy_from(static_cast<I*>(static_cast<D*>(this)));
        } else {
            comkit::com_ptr<I> container;
            comkit::check(this->QueryInterface(comkit::iid_of<I>(), container.put_void()));
            return container;
        }
    }
};

}  // namespace platform::json
