// The fixture of the JSON tests: the statics of JsonObject and JsonValue, activated by class
// name as an application activates them, and helpers that keep every result in an owning type.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "comkit/bstr.h"
#include "comkit/com_ptr.h"
#include "comkit/hstring.h"
#include "expected_error.h"
#include "leak_check.h"
#include "roapi.h"
#include "text_of.h"
#include "thread_error.h"
#include "windows.data.json.h"

namespace json_tests {

namespace abi = ABI::Windows::Data::Json;
using comkit::com_ptr;
using comkit::hstring;

// An HRESULT that prints in hexadecimal.
struct hr {
    HRESULT value;
    friend bool operator==(hr a, hr b) noexcept { return a.value == b.value; }
    friend void PrintTo(hr code, std::ostream* out);
};

using test_support::printable;
using test_support::take_thread_error;
using test_support::thread_error;

inline constexpr HRESULT kArmedFailure = static_cast<HRESULT>(0x80AB0001u);  // no call returns it by itself

class JsonTest : public test_support::LeakCheckedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    template <typename I>
    com_ptr<I> activate(std::u16string_view class_name) const;

    // Each of these expects success and reports the text of a failing row.
    com_ptr<abi::IJsonValue> parse_value(std::u16string_view text) const;
    com_ptr<abi::IJsonObject> parse_object(std::u16string_view text) const;
    com_ptr<abi::IJsonObject> new_object() const;
    com_ptr<abi::IJsonValue> string_value(std::u16string_view text) const;
    com_ptr<abi::IJsonValue> number_value(double number) const;
    com_ptr<abi::IJsonValue> boolean_value(bool flag) const;
    std::u16string stringify(const com_ptr<abi::IJsonValue>& value) const;
    std::u16string stringify(const com_ptr<abi::IJsonObject>& object) const;
    void set(const com_ptr<abi::IJsonObject>& object, std::u16string_view name,
             const com_ptr<abi::IJsonValue>& value) const;

    com_ptr<abi::IJsonObjectStatics> objects;
    com_ptr<abi::IJsonValueStatics> values;
};

template <typename I>
com_ptr<I> JsonTest::activate(std::u16string_view class_name) const {
    com_ptr<I> factory;
    const hstring name(class_name);
    EXPECT_EQ(hr{RoGetActivationFactory(name.get(), comkit::iid_of<I>(), factory.put_void())}, hr{S_OK})
        << "activating " << printable(class_name);
    return factory;
}

template <typename To, typename From>
com_ptr<To> as(const com_ptr<From>& from) {
    com_ptr<To> to;
    EXPECT_EQ(hr{from.as(to)}, hr{S_OK}) << "QueryInterface";
    return to;
}

// A string handle for a call, owning its copy of the text (which may hold NULs).
inline hstring text(std::u16string_view units) { return hstring(units); }

inline std::u16string view(const hstring& handle) { return std::u16string(handle.view()); }

}  // namespace json_tests
