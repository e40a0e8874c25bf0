// Building values: the statics' CreateStringValue, CreateNumberValue and CreateBooleanValue,
// and SetNamedValue, which stores a value by reference and replaces a member of the same name.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "case_name.h"
#include "comkit/implements.h"
#include "json_fixture.h"

namespace json_tests {
namespace {

using namespace std::literals;

// Makes values through the statics, stores them in objects with SetNamedValue, and checks them
// through the getters and through the written text, which is parsed again or compared with text
// built by hand. Parameterized suites cover the inputs of the three creators and a range of object
// sizes. Near the end, three structs implement IJsonValue themselves, so the library has to read
// and write them through that interface. Numbers and flags that a test compares start at a value
// it does not expect, so a call that leaves them untouched fails.
class Building : public JsonTest {};

struct string_case {
    const char* row;
    std::u16string_view units;
};
// The sv suffix keeps the full length of a literal: u"a\0b"sv has three units, where a view made
// from the bare pointer would stop after one. The lone surrogate is not valid UTF-16, yet it has
// to come back unchanged.
constexpr string_case kStrings[] = {
    {"empty", u""sv},
    {"plain", u"plain"sv},
    {"embedded NUL", u"a\0b"sv},
    {"lone leading surrogate", u"\xD800"sv},
    {"surrogate pair", u"\U0001F600"sv},
    {"quote backslash slash and backspace", u"\"\\/\b"sv},
};

class BuildingString : public Building, public ::testing::WithParamInterface<string_case> {};

TEST_P(BuildingString, KeepsEveryUnit) {
    const std::u16string_view units = GetParam().units;
    const auto value = string_value(units);
    // Starts as a kind other than the expected one, so a getter that succeeds without writing is
    // noticed.
    abi::JsonValueType kind = abi::JsonValueType_Null;
    EXPECT_EQ(hr{value->get_ValueType(&kind)}, hr{S_OK});
    EXPECT_EQ(kind, abi::JsonValueType_String);
    hstring read;
    EXPECT_EQ(hr{value->GetString(read.put())}, hr{S_OK});
    EXPECT_EQ(read.view(), units) << printable(units);
}

INSTANTIATE_TEST_SUITE_P(Json, BuildingString, ::testing::ValuesIn(kStrings),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

// Of every length around the one up to which a value copies the caller's units, from a heap
// string that the caller then releases and from a fast-pass reference whose units the caller
// then overwrites: the value keeps the units as they were, and writes them.
TEST_F(Building, StringValueKeepsItsUnitsOnceTheCallersStringIsGone) {
    for (const std::size_t length : {255u, 256u, 257u, 100000u}) {
        std::u16string units(length, u'a');
        // Puts a unit that must be escaped inside the string, at index 127 for length 255, and the
        // line below puts an unpaired surrogate at its end. Writing therefore cannot simply copy
        // the units, and a lost last unit shows.
        units[length / 2] = u'"';
        units.back() = u'\xD800';
        com_ptr<abi::IJsonValue> from_heap;
        // The string made by text() is a temporary, gone when this statement ends. The value has
        // to live on without it.
        ASSERT_EQ(hr{values->CreateStringValue(text(units).get(), from_heap.put())}, hr{S_OK}) << length;

        // A second buffer, so that units stays intact for the comparisons after this one is
        // overwritten.
        std::u16string lent = units;
        // A string reference lives in this header and points at the caller's buffer. Both must
        // outlast its use, and it is not released with WindowsDeleteString.
        HSTRING_HEADER header{};
        HSTRING reference = nullptr;
        ASSERT_EQ(
            hr{WindowsCreateStringReference(comkit::as_wcstr(lent), static_cast<UINT32>(length), &header, &reference)},
            hr{S_OK});
        com_ptr<abi::IJsonValue> from_reference;
        ASSERT_EQ(hr{values->CreateStringValue(reference, from_reference.put())}, hr{S_OK}) << length;
        // A value that had kept the pointer instead of the units would now read as a run of z.
        std::fill(lent.begin(), lent.end(), u'z');

        for (const auto& value : {from_heap, from_reference}) {
            hstring read;
            EXPECT_EQ(hr{value->GetString(read.put())}, hr{S_OK}) << length;
            // Compared as a bool, so a mismatch reports the length and not up to 100000 units.
            EXPECT_TRUE(read.view() == units) << length << " units";
            hstring read_back;
            // Writes the value to JSON text and parses that, so the escaping of the quote and of
            // the surrogate has to work in both directions.
            EXPECT_EQ(hr{parse_value(stringify(value))->GetString(read_back.put())}, hr{S_OK}) << length;
            EXPECT_TRUE(read_back.view() == units) << length << " units written and read back";
        }
    }
}

// A null HSTRING is the Windows Runtime's form of the empty string, so it is valid input and not a
// missing argument.
TEST_F(Building, NullStringMakesTheEmptyString) {
    com_ptr<abi::IJsonValue> value;
    ASSERT_EQ(hr{values->CreateStringValue(nullptr, value.put())}, hr{S_OK});
    hstring read;
    EXPECT_EQ(hr{value->GetString(read.put())}, hr{S_OK}) << "null string";
    EXPECT_TRUE(read.empty()) << "null string";
}

struct number_case {
    const char* row;
    double number;
    HRESULT expected;
};
// JSON has no notation for NaN or the infinities, so they are refused on creation. The extremes of
// the finite range and both zeros must pass.
const number_case kNumbers[] = {
    {"zero", 0.0, S_OK},
    {"negative zero", -0.0, S_OK},
    {"one and a half", 1.5, S_OK},
    {"largest", std::numeric_limits<double>::max(), S_OK},
    {"lowest", std::numeric_limits<double>::lowest(), S_OK},
    {"smallest subnormal", std::numeric_limits<double>::denorm_min(), S_OK},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), E_INVALIDARG},
    {"signalling NaN", std::numeric_limits<double>::signaling_NaN(), E_INVALIDARG},
    {"infinity", std::numeric_limits<double>::infinity(), E_INVALIDARG},
    {"negative infinity", -std::numeric_limits<double>::infinity(), E_INVALIDARG},
};

class BuildingNumber : public Building, public ::testing::WithParamInterface<number_case> {};

TEST_P(BuildingNumber, IsFiniteAndExact) {
    const number_case& c = GetParam();
    com_ptr<abi::IJsonValue> value;
    EXPECT_EQ(hr{values->CreateNumberValue(c.number, value.put())}, hr{c.expected});
    // A refused number must leave no value behind, and an accepted one must give a value.
    EXPECT_EQ(static_cast<bool>(value), SUCCEEDED(c.expected));
    if (FAILED(c.expected)) {
        test_support::expect_error_code(take_thread_error(), c.expected, c.row, true);
        return;
    }
    double read = 7;
    EXPECT_EQ(hr{value->GetNumber(&read)}, hr{S_OK});
    // Compares bits because == takes -0.0 and 0.0 as equal, which would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(c.number));
}

INSTANTIATE_TEST_SUITE_P(Json, BuildingNumber, ::testing::ValuesIn(kNumbers),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

struct boolean_case {
    boolean given;
    boolean expected;
};
// A boolean is one byte wide, so a caller can pass more than 0 and 1. Those inputs must read back
// as exactly 1: 2 and 255 both become 1.
constexpr boolean_case kBooleans[] = {{0, 0}, {1, 1}, {2, 1}, {255, 1}};

class BuildingBoolean : public Building, public ::testing::WithParamInterface<boolean_case> {};

// Besides the flag, the kind is checked, since a number made from the same input would be a
// different value.
TEST_P(BuildingBoolean, TakesAnyNonzeroAsTrue) {
    const auto [given, expected] = GetParam();
    com_ptr<abi::IJsonValue> value;
    ASSERT_EQ(hr{values->CreateBooleanValue(given, value.put())}, hr{S_OK});
    abi::JsonValueType kind = abi::JsonValueType_Null;
    EXPECT_EQ(hr{value->get_ValueType(&kind)}, hr{S_OK});
    EXPECT_EQ(kind, abi::JsonValueType_Boolean);
    // Neither 0 nor 1, so an unwritten result cannot pass for either.
    boolean read = 7;
    EXPECT_EQ(hr{value->GetBoolean(&read)}, hr{S_OK});
    EXPECT_EQ(read, expected);
}

// The rows have no names, so the input serves as one. The conversion to int makes it print as a
// number, as in given_255.
INSTANTIATE_TEST_SUITE_P(Json, BuildingBoolean, ::testing::ValuesIn(kBooleans),
                         [](const auto& info) { return "given_" + std::to_string(int{info.param.given}); });

// A null value is not a way to remove a member or to store a JSON null. The call fails and the
// object stays as it was, whether or not the name exists.
TEST_F(Building, SetNamedValueOfNullIsAnInvalidArgument) {
    const auto object = new_object();
    set(object, u"kept", number_value(1));
    EXPECT_EQ(hr{object->SetNamedValue(text(u"kept").get(), nullptr)}, hr{E_INVALIDARG}) << "over a member";
    test_support::expect_error_code(take_thread_error(), E_INVALIDARG, "over a member");
    EXPECT_EQ(hr{object->SetNamedValue(text(u"new").get(), nullptr)}, hr{E_INVALIDARG}) << "a new name";
    double kept = 0;
    EXPECT_EQ(hr{object->GetNamedNumber(text(u"kept").get(), &kept)}, hr{S_OK}) << "the member stays";
    // Had the failed call cleared the member before it checked its argument, this would not read
    // 1.
    EXPECT_EQ(kept, 1);
    // The second failed call must not have left an empty entry under the new name either.
    com_ptr<abi::IJsonValue> missing;
    EXPECT_EQ(hr{object->GetNamedValue(text(u"new").get(), missing.put())}, hr{WEB_E_JSON_VALUE_NOT_FOUND})
        << "no member";
}

// The replacement also changes the kind, from number to string, so a leftover of the old value
// would show in GetNamedNumber.
TEST_F(Building, SetNamedValueReplacesAMemberOfTheSameName) {
    const auto object = new_object();
    set(object, u"a", number_value(1));
    set(object, u"b", boolean_value(true));
    set(object, u"a", string_value(u"two"));
    hstring a;
    EXPECT_EQ(hr{object->GetNamedString(text(u"a").get(), a.put())}, hr{S_OK}) << "replaced";
    EXPECT_EQ(view(a), u"two");
    double number = 0;
    EXPECT_EQ(hr{object->GetNamedNumber(text(u"a").get(), &number)}, hr{E_ILLEGAL_METHOD_CALL})
        << "the old kind is gone";
    const std::u16string written = stringify(object);
    std::size_t names = 0;
    // Counts the quoted name in the text. A lookup by name could hide a second entry, but the
    // writer would list it: {"a":"two","b":true} holds it once. The value "two" does not contain
    // the searched text.
    for (std::size_t at = written.find(u"\"a\""); at != std::u16string::npos; at = written.find(u"\"a\"", at + 1))
        ++names;
    EXPECT_EQ(names, 1u) << "one member a in " << printable(written);
}

// Objects of every size that a table goes through: within its own room for members and names,
// past it, and from the size on which names are indexed. Every name of a case has the same
// length, so that only units tell them apart. Each member is found, a replaced one keeps its
// place, and the text lists them all in the order of insertion.
struct object_size_case {
    const char* row;
    std::size_t members;
    std::size_t name_units;
};
// A row's name_units must be at least the digits of its member count, because the test also looks
// up the name one past the last. A hundred members needs three digits and has five units.
constexpr object_size_case kObjectSizes[] = {
    {"one member", 1, 3},       {"four members", 4, 16},
    {"five members", 5, 3},     {"fifteen members", 15, 4},
    {"sixteen members", 16, 4}, {"a hundred members", 100, 5},
    {"long names", 6, 40},      {"one name longer than the room for names", 2, 100},
};

class BuildingObjectOfSize : public Building, public ::testing::WithParamInterface<object_size_case> {};

TEST_P(BuildingObjectOfSize, FindsReplacesAndWritesEveryMemberInOrder) {
    const std::size_t members = GetParam().members;
    const std::size_t name_units = GetParam().name_units;
    // Makes the digits of the index, padded with x: index 12 at 4 units gives 12xx. The x is no
    // digit, so different indexes give different names as long as the digits fit; a shorter length
    // would cut them.
    const auto name_of = [name_units](std::size_t at) {
        std::u16string name;
        for (const char digit : std::to_string(at)) name.push_back(static_cast<char16_t>(digit));
        name.resize(name_units, u'x');
        return name;
    };
    // Picks indexes 1, 4, 7 and so on. An object with one member thus has none replaced, and one
    // with two has its last replaced.
    const auto replaced = [](std::size_t at) { return at % 3 == 1; };
    const auto object = new_object();
    for (std::size_t at = 0; at < members; ++at) set(object, name_of(at), number_value(static_cast<double>(at)));
    // Replaces in a second pass, once all members are in. A replacement that removed the member
    // and added it at the end would change the order and fail the comparison of the text.
    for (std::size_t at = 0; at < members; ++at) {
        if (replaced(at)) set(object, name_of(at), string_value(u"r"));
    }

    // Builds the expected text alongside the lookups. Five members with names of 3 units give
    // {"0xx":0,"1xx":"r","2xx":2,"3xx":3,"4xx":"r"}.
    std::u16string expected = u"{";
    for (std::size_t at = 0; at < members; ++at) {
        const std::u16string name = name_of(at);
        if (replaced(at)) {
            hstring read;
            EXPECT_EQ(hr{object->GetNamedString(text(name).get(), read.put())}, hr{S_OK}) << printable(name);
            EXPECT_EQ(view(read), u"r") << printable(name);
        } else {
            double read = -1;
            EXPECT_EQ(hr{object->GetNamedNumber(text(name).get(), &read)}, hr{S_OK}) << printable(name);
            EXPECT_EQ(read, static_cast<double>(at)) << printable(name);
        }
        if (at) expected += u",";
        expected += u"\"" + name + u"\":";
        if (replaced(at)) {
            expected += u"\"r\"";
        } else {
            // Whole numbers are expected without a decimal point or exponent, so the digits of the
            // index are the number's text.
            for (const char digit : std::to_string(at)) expected.push_back(static_cast<char16_t>(digit));
        }
    }
    expected += u"}";
    double missing = 0;
    // The first unused index, so the name is as long as the stored ones and just its units can
    // tell it apart.
    EXPECT_EQ(hr{object->GetNamedNumber(text(name_of(members)).get(), &missing)}, hr{WEB_E_JSON_VALUE_NOT_FOUND})
        << "a name of the same length that was never set";
    // Compares the whole text, which covers the order, the commas, and that no replaced member is
    // written twice.
    EXPECT_EQ(printable(stringify(object)), printable(expected));
}

INSTANTIATE_TEST_SUITE_P(Json, BuildingObjectOfSize, ::testing::ValuesIn(kObjectSizes),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

// Storing keeps a reference to the value, so later changes to a child show in its parent. A value
// may also sit under several names.
TEST_F(Building, SetNamedValueSharesTheValue) {
    const auto parent = new_object();
    const auto child = new_object();
    set(parent, u"child", as<abi::IJsonValue>(child));
    set(child, u"late", number_value(5));  // set after the child went into the parent
    com_ptr<abi::IJsonObject> read;
    ASSERT_EQ(hr{parent->GetNamedObject(text(u"child").get(), read.put())}, hr{S_OK});
    // Compared through IUnknown, the one pointer that COM guarantees to be the same for an object.
    EXPECT_EQ(as<IUnknown>(read), as<IUnknown>(child)) << "the same object, not a copy";
    double late = 0;
    EXPECT_EQ(hr{read->GetNamedNumber(text(u"late").get(), &late)}, hr{S_OK}) << "seen through the parent";
    EXPECT_EQ(late, 5);

    // One value under two names must be written out at both places, since the text cannot express
    // sharing.
    const auto shared = string_value(u"both");
    set(parent, u"one", shared);
    set(parent, u"two", shared);
    // The child is still in the parent, so the text that is parsed here also contains the nested
    // object.
    const auto again = parse_object(stringify(parent));
    for (const char16_t* name : {u"one", u"two"}) {
        hstring both;
        EXPECT_EQ(hr{again->GetNamedString(text(name).get(), both.put())}, hr{S_OK}) << printable(name);
        EXPECT_EQ(view(both), u"both") << printable(name);
    }
}

// Mixes a tree that came from the parser with a value built by the statics, and writes both in one
// text.
TEST_F(Building, SetNamedValueTakesAParsedTreeAndANullName) {
    const auto object = new_object();
    set(object, u"tree", as<abi::IJsonValue>(parse_object(u"{\"x\":[1,2]}")));
    // A null HSTRING is the empty name. The number is a temporary released after this statement,
    // so the object has to hold a reference of its own for the read below.
    EXPECT_EQ(hr{object->SetNamedValue(nullptr, number_value(9).get())}, hr{S_OK}) << "null name";
    double nine = 0;
    EXPECT_EQ(hr{object->GetNamedNumber(text(u"").get(), &nine)}, hr{S_OK}) << "the member named \"\"";
    EXPECT_EQ(nine, 9);
    // The tree is read from the reparsed text, so this checks how it was written and not just that
    // it was stored.
    const auto again = parse_object(stringify(object));
    com_ptr<abi::IJsonObject> tree;
    ASSERT_EQ(hr{again->GetNamedObject(text(u"tree").get(), tree.put())}, hr{S_OK});
    com_ptr<abi::IJsonArray> x;
    ASSERT_EQ(hr{tree->GetNamedArray(text(u"x").get(), x.put())}, hr{S_OK});
    double second = 0;
    EXPECT_EQ(hr{x->GetNumberAt(1, &second)}, hr{S_OK});
    EXPECT_EQ(second, 2) << "tree.x[1]";
}

// A value that a caller wrote itself: the library reaches it only through IJsonValue.
struct caller_value final : comkit::implements<caller_value, abi::IJsonValue> {
    static constexpr std::u16string_view class_name = u"Tests.CallerValue";
    HRESULT STDMETHODCALLTYPE get_ValueType(abi::JsonValueType* kind) noexcept override {
        *kind = abi::JsonValueType_String;
        return S_OK;
    }
    // Returns JSON text, so the quotes belong to it and the length is 6. GetString returns the
    // bare content with a length of 4.
    HRESULT STDMETHODCALLTYPE Stringify(HSTRING* text) noexcept override {
        return WindowsCreateString(comkit::as_wcstr(u"\"mine\""), 6, text);
    }
    HRESULT STDMETHODCALLTYPE GetString(HSTRING* text) noexcept override {
        return WindowsCreateString(comkit::as_wcstr(u"mine"), 4, text);
    }
    HRESULT STDMETHODCALLTYPE GetNumber(double*) noexcept override { return E_ILLEGAL_METHOD_CALL; }
    HRESULT STDMETHODCALLTYPE GetBoolean(boolean*) noexcept override { return E_ILLEGAL_METHOD_CALL; }
    HRESULT STDMETHODCALLTYPE GetArray(abi::IJsonArray**) noexcept override { return E_ILLEGAL_METHOD_CALL; }
    HRESULT STDMETHODCALLTYPE GetObject(abi::IJsonObject**) noexcept override { return E_ILLEGAL_METHOD_CALL; }
};

// A library that assumed its own layout behind the interface would misread this object. Reading,
// refusing a wrong kind and writing are each tried.
TEST_F(Building, ValueOfTheCallersOwnIsReadAndWrittenThroughItsInterface) {
    const auto object = new_object();
    set(object, u"mine", comkit::as_interface<abi::IJsonValue>(comkit::make_self<caller_value>()));
    hstring read;
    EXPECT_EQ(hr{object->GetNamedString(text(u"mine").get(), read.put())}, hr{S_OK}) << "GetNamedString";
    EXPECT_EQ(view(read), u"mine");
    double number = 0;
    // The error comes from the value's own GetNumber and has to reach the caller.
    EXPECT_EQ(hr{object->GetNamedNumber(text(u"mine").get(), &number)}, hr{E_ILLEGAL_METHOD_CALL}) << "GetNamedNumber";
    // The object's writer must insert the value's text as it is. Quoting it again would make the
    // string read back as "mine" with its quotes.
    const auto again = parse_object(stringify(object));
    EXPECT_EQ(hr{again->GetNamedString(text(u"mine").get(), read.put())}, hr{S_OK}) << "written and read back";
    EXPECT_EQ(view(read), u"mine");
}

// A caller's value that writes itself by asking this library to write a tree of its own.
struct value_written_by_the_library final : comkit::implements<value_written_by_the_library, abi::IJsonValue> {
    static constexpr std::u16string_view class_name = u"Tests.ValueWrittenByTheLibrary";
    explicit value_written_by_the_library(com_ptr<abi::IJsonValue> inner) : m_inner(std::move(inner)) {}
    HRESULT STDMETHODCALLTYPE get_ValueType(abi::JsonValueType* kind) noexcept override {
        return m_inner->get_ValueType(kind);
    }
    HRESULT STDMETHODCALLTYPE Stringify(HSTRING* text) noexcept override { return m_inner->Stringify(text); }
    HRESULT STDMETHODCALLTYPE GetString(HSTRING* text) noexcept override { return m_inner->GetString(text); }
    HRESULT STDMETHODCALLTYPE GetNumber(double* number) noexcept override { return m_inner->GetNumber(number); }
    HRESULT STDMETHODCALLTYPE GetBoolean(boolean* flag) noexcept override { return m_inner->GetBoolean(flag); }
    HRESULT STDMETHODCALLTYPE GetArray(abi::IJsonArray** array) noexcept override { return m_inner->GetArray(array); }
    HRESULT STDMETHODCALLTYPE GetObject(abi::IJsonObject** object) noexcept override {
        return m_inner->GetObject(object);
    }
    // Keeps the inner tree alive for as long as this value is.
    com_ptr<abi::IJsonValue> m_inner;
};

// The outer text is half written when the inner write starts, so a buffer or position shared
// between the two would be spoiled. The members before and after show whether the outer text
// survived.
TEST_F(Building, ValueOfTheCallersOwnMayWriteItselfThroughTheLibrary) {
    const auto inner = new_object();
    set(inner, u"deep", string_value(u"inside"));
    const auto object = new_object();
    set(object, u"before", number_value(1));
    set(object, u"mine",
        comkit::as_interface<abi::IJsonValue>(
            comkit::make_self<value_written_by_the_library>(as<abi::IJsonValue>(inner))));
    set(object, u"after", boolean_value(true));
    const auto again = parse_object(stringify(object));
    com_ptr<abi::IJsonObject> mine;
    // The value takes the kind of its inner object, so its text must parse as a nested object and
    // not as a string.
    ASSERT_EQ(hr{again->GetNamedObject(text(u"mine").get(), mine.put())}, hr{S_OK}) << printable(stringify(object));
    hstring deep;
    EXPECT_EQ(hr{mine->GetNamedString(text(u"deep").get(), deep.put())}, hr{S_OK});
    EXPECT_EQ(view(deep), u"inside");
    double before = 0;
    EXPECT_EQ(hr{again->GetNamedNumber(text(u"before").get(), &before)}, hr{S_OK}) << "the member written before it";
    EXPECT_EQ(before, 1);
    boolean after = 0;
    EXPECT_EQ(hr{again->GetNamedBoolean(text(u"after").get(), &after)}, hr{S_OK}) << "the member written after it";
    EXPECT_EQ(after, 1);
}

// A caller's value whose text grows each time it is written, as a counter's might.
struct value_that_changes final : comkit::implements<value_that_changes, abi::IJsonValue> {
    static constexpr std::u16string_view class_name = u"Tests.ValueThatChanges";
    HRESULT STDMETHODCALLTYPE get_ValueType(abi::JsonValueType* kind) noexcept override {
        *kind = abi::JsonValueType_Number;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stringify(HSTRING* text) noexcept override {
        // The first call gives 9, the second 99, the third 999. Whichever one the library uses is
        // a valid number.
        m_text += u'9';
        return WindowsCreateString(comkit::as_wcstr(m_text.c_str()), static_cast<UINT32>(m_text.size()), text);
    }
    HRESULT STDMETHODCALLTYPE GetString(HSTRING*) noexcept override { return E_ILLEGAL_METHOD_CALL; }
    HRESULT STDMETHODCALLTYPE GetNumber(double*) noexcept override { return E_ILLEGAL_METHOD_CALL; }
    HRESULT STDMETHODCALLTYPE GetBoolean(boolean*) noexcept override { return E_ILLEGAL_METHOD_CALL; }
    HRESULT STDMETHODCALLTYPE GetArray(abi::IJsonArray**) noexcept override { return E_ILLEGAL_METHOD_CALL; }
    HRESULT STDMETHODCALLTYPE GetObject(abi::IJsonObject**) noexcept override { return E_ILLEGAL_METHOD_CALL; }
    std::u16string m_text;
};

// How often the library asks for the text is left open. The test demands that one complete answer
// stands between the neighbours, neither cut short nor followed by stray units.
TEST_F(Building, ValueOfTheCallersOwnThatWritesItselfOtherwiseEachTimeIsWrittenWhole) {
    const auto object = new_object();
    set(object, u"before", string_value(u"b"));
    set(object, u"changing", comkit::as_interface<abi::IJsonValue>(comkit::make_self<value_that_changes>()));
    set(object, u"after", boolean_value(true));
    const std::u16string written = stringify(object);
    const std::u16string prefix = u"{\"before\":\"b\",\"changing\":";
    const std::u16string suffix = u",\"after\":true}";
    // Stops here if nothing stands between the two parts. It also keeps the subtractions below
    // from wrapping around, since the sizes are unsigned.
    ASSERT_GT(written.size(), prefix.size() + suffix.size()) << printable(written);
    EXPECT_EQ(written.substr(0, prefix.size()), prefix) << printable(written);
    EXPECT_EQ(written.substr(written.size() - suffix.size()), suffix) << printable(written);
    // The prefix has 25 units and the suffix 14, so a text of 41 units leaves 99 as the number.
    const std::u16string number = written.substr(prefix.size(), written.size() - prefix.size() - suffix.size());
    // Compares with as many nines as were found, so any count passes while a foreign unit does
    // not.
    EXPECT_EQ(number, std::u16string(number.size(), u'9')) << "one whole text of the value: " << printable(written);
}

}  // namespace
}  // namespace json_tests
