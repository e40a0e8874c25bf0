// What a parsed text holds: the kinds, the strings with their escapes, NULs and surrogates
// carried unit for unit, the numbers as the nearest double, and the last of duplicate names.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "case_name.h"
#include "json_fixture.h"

namespace json_tests {
namespace {

using namespace std::literals;

class ParsedValues : public JsonTest {
protected:
    // Takes a whole JSON text, quotes included, and returns the decoded units as a string of its
    // own, which stays valid after the local handle is released.
    std::u16string string_of(std::u16string_view json) const {
        hstring read;
        EXPECT_EQ(hr{parse_value(json)->GetString(read.put())}, hr{S_OK}) << printable(json);
        return view(read);
    }
};

// Has no label field, so kind_name below has to derive a distinct test name from the text and the
// kind.
struct kind_case {
    std::u16string_view text;
    abi::JsonValueType kind;
};
constexpr kind_case kKinds[] = {
    {u"{}", abi::JsonValueType_Object}, {u"[]", abi::JsonValueType_Array},     {u"\"\"", abi::JsonValueType_String},
    {u"0", abi::JsonValueType_Number},  {u"true", abi::JsonValueType_Boolean}, {u"false", abi::JsonValueType_Boolean},
    {u"null", abi::JsonValueType_Null},
};

class ParsedKind : public ParsedValues, public ::testing::WithParamInterface<kind_case> {};

TEST_P(ParsedKind, TopLevelValueHasItsKind) {
    const auto [json, kind] = GetParam();
    // -1 is no kind at all. Starting from 0 would be the same as JsonValueType_Null, and the null
    // row would then pass even if nothing were written.
    abi::JsonValueType read = static_cast<abi::JsonValueType>(-1);
    EXPECT_EQ(hr{parse_value(json)->get_ValueType(&read)}, hr{S_OK});
    EXPECT_EQ(read, kind);
}

// The literal's own word, or the kind's for the other texts.
std::string kind_name(const ::testing::TestParamInfo<kind_case>& info) {
    // The kind alone cannot name every row: true and false are both Boolean and would give the
    // same test name twice. The texts that reach the default are plain ASCII words, so narrowing
    // them unit by unit loses nothing.
    switch (info.param.kind) {
        case abi::JsonValueType_Object: return "object";
        case abi::JsonValueType_Array: return "array";
        case abi::JsonValueType_String: return "string";
        case abi::JsonValueType_Number: return "number";
        default: return std::string(info.param.text.begin(), info.param.text.end());
    }
}

INSTANTIATE_TEST_SUITE_P(Json, ParsedKind, ::testing::ValuesIn(kKinds), kind_name);

TEST_F(ParsedValues, ObjectParseGivesAnObject) {
    abi::JsonValueType read = static_cast<abi::JsonValueType>(-1);
    // An object can also be asked for its value interface, and seen that way it must report the
    // same kind as a value parsed from {}.
    EXPECT_EQ(hr{as<abi::IJsonValue>(parse_object(u"{}"))->get_ValueType(&read)}, hr{S_OK}) << "JsonObject.Parse";
    EXPECT_EQ(read, abi::JsonValueType_Object) << "JsonObject.Parse";
}

struct string_case {
    const char* row;
    // The text as the parser sees it, once C++ has removed its own layer of escapes: "\\n" in the
    // source is a backslash and an n here, while "\n" would be a raw line feed, which the parser
    // refuses.
    std::u16string_view json;
    // Views with a NUL in them need the sv suffix: without it the expected text of the escaped NUL
    // row would be empty instead of one unit long.
    std::u16string_view units;
};
// Counting from after the opening quote, seven plain units put the backslash in the last place of
// the first group of eight, and eight put it at the start of the second. With sixteen the closing
// quote opens the third group, and with seventeen a single plain unit comes before it.
const string_case kStrings[] = {
    {"plain", u"\"abc\"", u"abc"},
    {"empty", u"\"\"", u""},
    {"quote", u"\"\\\"\"", u"\""},
    {"backslash", u"\"\\\\\"", u"\\"},
    {"slash", u"\"\\/\"", u"/"},
    {"backspace", u"\"\\b\"", u"\b"},
    {"form feed", u"\"\\f\"", u"\f"},
    {"line feed", u"\"\\n\"", u"\n"},
    {"carriage return", u"\"\\r\"", u"\r"},
    {"tab", u"\"\\t\"", u"\t"},
    {"lower-case hex", u"\"\\u00e9\"", u"\u00E9"},
    {"upper-case hex", u"\"\\u00E9\"", u"\u00E9"},
    {"highest BMP unit", u"\"\\uFFFF\"", u"\uFFFF"},
    {"escaped NUL", u"\"\\u0000\"", u"\0"sv},
    {"NUL between text", u"\"a\\u0000b\"", u"a\0b"sv},
    {"escaped surrogate pair", u"\"\\uD83D\\uDE00\"", u"\U0001F600"},
    {"raw surrogate pair", u"\"\U0001F600\"", u"\U0001F600"},
    {"raw lone leading surrogate", u"\"a\xD800\"", u"a\xD800"},
    {"raw lone trailing surrogate", u"\"\xDC00z\"", u"\xDC00z"},
    {"raw trailing before leading", u"\"\xDC00\xD800\"", u"\xDC00\xD800"},
    {"DEL and non-ASCII as they are", u"\"\x7F\u00FF\u2028\"", u"\x7F\u00FF\u2028"},
    // plain runs are read eight units at a time: escapes and ends on either side of eight
    {"seven plain units, an escape, one", u"\"abcdefg\\nh\"", u"abcdefg\nh"},
    {"eight plain units, an escape, eight", u"\"abcdefgh\\tijklmnop\"", u"abcdefgh\tijklmnop"},
    {"nine plain units, an escape", u"\"abcdefghi\\\"\"", u"abcdefghi\""},
    {"sixteen plain units", u"\"abcdefghijklmnop\"", u"abcdefghijklmnop"},
    {"seventeen plain units", u"\"abcdefghijklmnopq\"", u"abcdefghijklmnopq"},
    {"escapes back to back after a run", u"\"abcdefgh\\u00e9\\uD83D\\uDE00\\/z\"", u"abcdefgh\u00E9\U0001F600/z"},
};

class ParsedStrings : public ParsedValues, public ::testing::WithParamInterface<string_case> {};

// The comparison covers length and units, so text cut at a NUL fails, and so does a lone surrogate
// replaced by another character.
TEST_P(ParsedStrings, CarryEveryUnit) { EXPECT_EQ(string_of(GetParam().json), GetParam().units); }

INSTANTIATE_TEST_SUITE_P(Json, ParsedStrings, ::testing::ValuesIn(kStrings),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

TEST_F(ParsedValues, EscapedNulMakesAStringWithAnEmbeddedNull) {
    hstring read;
    ASSERT_EQ(hr{parse_object(u"{\"k\":\"x\\u0000y\"}")->GetNamedString(text(u"k").get(), read.put())}, hr{S_OK});
    BOOL embedded = FALSE;
    // Asks Windows itself about the handle, so the NUL must lie within the string's recorded
    // length and not merely in the memory behind it.
    EXPECT_EQ(hr{WindowsStringHasEmbeddedNull(read.get(), &embedded)}, hr{S_OK});
    EXPECT_EQ(embedded, TRUE) << "x\\u0000y";
    // The units are x, NUL and y; a length measured up to the first NUL would be 1.
    EXPECT_EQ(read.size(), 3u) << "x\\u0000y";
}

struct name_case {
    const char* row;
    std::u16string_view name;
    // Each member of kNamesText holds a different number, so the number read tells which member
    // the lookup really found.
    double expected;
};
// The members of kNamesText, each found by its own units.
constexpr std::u16string_view kNamesText =
    u"{\"a\\u0000b\":1,\"\\uD83D\\uDE00\":2,\"\xD800\":3,\"\":4,"
    u"\"abcde\":5,\"abcdf\":6,\"abcd\":7,\"abce\":8,\"abcdefghi\":9,\"abcdefghj\":10}";
// abcde and abcdf agree in their first group of four and differ in the unit left over; abcd and
// abce differ within the group; the names of nine units differ only after two equal groups. As
// abcd is also the beginning of abcde and abcdefghi, the lengths have to count as well.
constexpr name_case kNames[] = {
    {"escaped NUL between text", u"a\0b"sv, 1},
    {"escaped surrogate pair", u"\U0001F600", 2},
    {"raw lone leading surrogate", u"\xD800", 3},
    {"empty", u"", 4},
    // names are compared four units at a time, then one by one
    {"five units, the last told apart", u"abcde", 5},
    {"five units, the other", u"abcdf", 6},
    {"four units, the last told apart", u"abcd", 7},
    {"four units, the other", u"abce", 8},
    {"nine units, the last told apart", u"abcdefghi", 9},
    {"nine units, the other", u"abcdefghj", 10},
};

class ParsedName : public ParsedValues, public ::testing::WithParamInterface<name_case> {};

TEST_P(ParsedName, CarriesEveryUnitToo) {
    const auto [row, name, expected] = GetParam();
    // No member holds 0, so a number that was never written cannot match.
    double read = 0;
    EXPECT_EQ(hr{parse_object(kNamesText)->GetNamedNumber(text(name).get(), &read)}, hr{S_OK}) << printable(name);
    EXPECT_EQ(read, expected) << printable(name);
}

INSTANTIATE_TEST_SUITE_P(Json, ParsedName, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

struct number_case {
    // Also the source of the test's name through number_name, so a text may appear only once in
    // the table.
    std::u16string_view json;
    double expected;
};
// 9007199254740993 is 2^53 + 1, halfway between two doubles, and the tie goes to the even one,
// 9007199254740992. The long fraction with e30 comes to exactly 1, which shows that neither its
// many zeros nor its exponent may be judged alone.
const number_case kNumbers[] = {
    {u"0", 0.0},
    {u"-0", -0.0},
    {u"-1", -1.0},
    {u"0.1", 0.1},
    {u"1E2", 100.0},
    {u"1e+2", 100.0},
    {u"-1.5e-3", -1.5e-3},
    {u"9007199254740993", 9007199254740992.0},
    {u"123456789012345678901234567890", 1.2345678901234568e29},
    {u"1.7976931348623157e308", std::numeric_limits<double>::max()},
    {u"-1.7976931348623157e308", std::numeric_limits<double>::lowest()},
    {u"2.2250738585072014e-308", std::numeric_limits<double>::min()},
    {u"4.9e-324", std::numeric_limits<double>::denorm_min()},
    {u"1e-320", 1e-320},
    {u"0e-400", 0.0},
    {u"0e400", 0.0},
    {u"0e309", 0.0},
    {u"-0E+309", -0.0},
    {u"0.0e999", 0.0},
    {u"-0.000e12345678901234567890", -0.0},
    {u"0.001e310", 1e307},
    {u"0.000000000000000000000000000001e30", 1.0},
};

class ParsedNumber : public ParsedValues, public ::testing::WithParamInterface<number_case> {};

TEST_P(ParsedNumber, IsTheNearestDouble) {
    const auto [json, expected] = GetParam();
    // None of the expected numbers is 12345, so a result left unwritten is noticed, even in the
    // rows that expect zero.
    double read = 12345;
    EXPECT_EQ(hr{parse_value(json)->GetNumber(&read)}, hr{S_OK});
    // Compares bits because 0.0 == -0.0 is true: only this way do the rows for -0 check the sign.
    // It also allows no tolerance in the last digit.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(expected)) << "read as " << read;
}

// The number's text as the case's name, its signs and point spelt out: "-1.5e-3" is
// minus_1_point_5e_minus_3.
std::string number_name(const ::testing::TestParamInfo<number_case>& info) {
    std::string name;
    const auto word = [&](const char* spelt) {
        // Puts in a separator only where one is missing, so a name neither starts with an
        // underscore nor has two in a row: -0E+309 becomes minus_0E_plus_309.
        if (!name.empty() && name.back() != '_') name += '_';
        name += spelt;
        name += '_';
    };
    for (const char16_t unit : info.param.json) {
        if (unit == u'-')
            word("minus");
        else if (unit == u'+')
            word("plus");
        else if (unit == u'.')
            word("point");
        else
            name += static_cast<char>(unit);
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Json, ParsedNumber, ::testing::ValuesIn(kNumbers), number_name);

TEST_F(ParsedValues, ZerosWithHugeExponentsInAnArrayAreZero) {
    // The string "0e999" must stay a string although it reads like one of the zeros, and the 7 at
    // the end shows that the elements after them keep their places and values.
    const auto array = as<abi::IJsonArray>(parse_value(u"[0e309, 0.0e999, \"0e999\", 7]"));
    for (UINT32 at = 0; at < 2; ++at) {
        double read = 12345;
        EXPECT_EQ(hr{array->GetNumberAt(at, &read)}, hr{S_OK}) << "element " << at;
        EXPECT_EQ(read, 0.0) << "element " << at;
    }
    hstring text_read;
    EXPECT_EQ(hr{array->GetStringAt(2, text_read.put())}, hr{S_OK}) << "a string that looks like one";
    EXPECT_EQ(view(text_read), u"0e999") << "a string that looks like one";
    double last = 0;
    EXPECT_EQ(hr{array->GetNumberAt(3, &last)}, hr{S_OK}) << "the element after them";
    EXPECT_EQ(last, 7) << "the element after them";
}

TEST_F(ParsedValues, BooleansAndNull) {
    // 2 is neither true nor false, so the first read has to write the flag.
    boolean flag = 2;
    EXPECT_EQ(hr{parse_value(u"true")->GetBoolean(&flag)}, hr{S_OK});
    EXPECT_EQ(flag, 1) << "true";
    // The flag still holds 1 from the read before, so the 0 below must come from this call.
    EXPECT_EQ(hr{parse_value(u"false")->GetBoolean(&flag)}, hr{S_OK});
    EXPECT_EQ(flag, 0) << "false";
}

TEST_F(ParsedValues, LastOfDuplicateNamesWins) {
    // The name a comes three times and changes from number to string and back. GetNamedNumber can
    // succeed only if the last one decides the kind as well as the value.
    const auto object = parse_object(u"{\"a\":1,\"b\":true,\"a\":\"two\",\"a\":3}");
    double a = 0;
    EXPECT_EQ(hr{object->GetNamedNumber(text(u"a").get(), &a)}, hr{S_OK}) << "a";
    EXPECT_EQ(a, 3) << "a";
    // Checks what a reader of the written text gets for a, not how often the name was written.
    const auto again = parse_object(stringify(object));
    EXPECT_EQ(hr{again->GetNamedNumber(text(u"a").get(), &a)}, hr{S_OK}) << "a written and read back";
    EXPECT_EQ(a, 3) << "a written and read back";
}

// A parsed object that a caller changes: its own members, the members set later, and values of
// the same tree set into it (which must not keep the tree alive for ever: the leak check).
TEST_F(ParsedValues, ChangesToAParsedObjectAreReadAndWritten) {
    const auto root = parse_object(u"{\"a\":1,\"child\":{\"x\":true},\"list\":[1,2],\"a\":3}");
    com_ptr<abi::IJsonObject> child;
    // The child must be the very object inside root and not a copy: y and list are set through
    // this pointer and later looked for by way of root.
    ASSERT_EQ(hr{root->GetNamedObject(text(u"child").get(), child.put())}, hr{S_OK});
    set(child, u"y", number_value(5));
    set(root, u"b", string_value(u"two"));
    set(root, u"again", as<abi::IJsonValue>(child));
    com_ptr<abi::IJsonValue> list;
    // The same array ends up in two places, under root and under child. No container is put inside
    // itself, so writing the tree still comes to an end.
    ASSERT_EQ(hr{root->GetNamedValue(text(u"list").get(), list.put())}, hr{S_OK});
    set(child, u"list", list);

    // The same checks serve the changed tree and the one read back from its text, so a change seen
    // in memory but lost in writing shows up in the second run alone.
    const auto read_tree = [&](const com_ptr<abi::IJsonObject>& tree, const char* which) {
        double a = 0;
        EXPECT_EQ(hr{tree->GetNamedNumber(text(u"a").get(), &a)}, hr{S_OK}) << which << ": a";
        EXPECT_EQ(a, 3) << which << ": the last a";
        hstring b;
        EXPECT_EQ(hr{tree->GetNamedString(text(u"b").get(), b.put())}, hr{S_OK}) << which << ": b";
        EXPECT_EQ(view(b), u"two") << which;
        // Both names lead to the one child in the changed tree. In the written text the child is
        // spelt out under each name, so after reading back both must carry x, y and list by
        // themselves.
        for (const char16_t* name : {u"child", u"again"}) {
            com_ptr<abi::IJsonObject> inner;
            // An ASSERT inside the lambda leaves only the lambda, so the second read_tree still
            // runs if the first stops here.
            ASSERT_EQ(hr{tree->GetNamedObject(text(name).get(), inner.put())}, hr{S_OK})
                << which << ": " << printable(name);
            boolean x = 0;
            EXPECT_EQ(hr{inner->GetNamedBoolean(text(u"x").get(), &x)}, hr{S_OK}) << which << ": " << printable(name);
            EXPECT_EQ(x, 1) << which << ": " << printable(name) << ".x";
            double y = 0;
            EXPECT_EQ(hr{inner->GetNamedNumber(text(u"y").get(), &y)}, hr{S_OK}) << which << ": " << printable(name);
            EXPECT_EQ(y, 5) << which << ": " << printable(name) << ".y";
            com_ptr<abi::IJsonArray> elements;
            ASSERT_EQ(hr{inner->GetNamedArray(text(u"list").get(), elements.put())}, hr{S_OK}) << which;
            double second = 0;
            EXPECT_EQ(hr{elements->GetNumberAt(1, &second)}, hr{S_OK}) << which;
            EXPECT_EQ(second, 2) << which << ": " << printable(name) << ".list[1]";
        }
    };
    read_tree(root, "changed");
    read_tree(parse_object(stringify(root)), "written and read back");
}

// Only list and name leave the inner block; root, result and element are released at its end.
// Whatever memory the two parts need must therefore be kept alive by the parts themselves.
TEST_F(ParsedValues, APartOutlivesTheObjectsAboveIt) {
    com_ptr<abi::IJsonArray> list;
    com_ptr<abi::IJsonValue> name;
    {
        const auto root = parse_object(u"{\"result\":{\"list\":[{\"n\":\"deep\"}]}}");
        com_ptr<abi::IJsonObject> result;
        ASSERT_EQ(hr{root->GetNamedObject(text(u"result").get(), result.put())}, hr{S_OK});
        ASSERT_EQ(hr{result->GetNamedArray(text(u"list").get(), list.put())}, hr{S_OK});
        com_ptr<abi::IJsonObject> element;
        ASSERT_EQ(hr{list->GetObjectAt(0, element.put())}, hr{S_OK});
        ASSERT_EQ(hr{element->GetNamedValue(text(u"n").get(), name.put())}, hr{S_OK});
    }
    hstring read;
    EXPECT_EQ(hr{name->GetString(read.put())}, hr{S_OK}) << "the string, once the tree above it is released";
    EXPECT_EQ(view(read), u"deep");
    com_ptr<abi::IJsonObject> element;
    // The element is fetched anew, because the pointer used in the block is gone: the array must
    // still be able to hand out its members, not merely exist.
    ASSERT_EQ(hr{list->GetObjectAt(0, element.put())}, hr{S_OK}) << "the array, once the tree above it is released";
    EXPECT_EQ(stringify(element), u"{\"n\":\"deep\"}");
}

// A thread keeps the memory of a small document it released for its next one: each document
// reads its own values whatever memory it had before, smaller or larger, released or alive.
TEST_F(ParsedValues, DocumentsThatFollowOneAnotherEachKeepTheirValues) {
    const std::u16string long_text(600, u'x');
    // Short and long texts alternate, so each document follows one of another size; from the
    // second round on, the first short text comes after the longest, with its 1200 units.
    const std::u16string texts[] = {
        u"{\"a\":\"short\"}",
        u"{\"a\":\"" + long_text + u"\",\"b\":[1,2,3]}",
        u"{\"a\":\"short again\"}",
        u"{\"a\":\"" + long_text + long_text + u"\"}",
    };
    // Runs parallel to texts: each entry is the value of a in the text at the same index.
    const std::u16string expected[] = {u"short", long_text, u"short again", long_text + long_text};
    com_ptr<abi::IJsonObject> alive;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t at = 0; at < std::size(texts); ++at) {
            // Released at the end of each pass, before the next text is parsed, unless a copy of
            // the pointer was kept in alive.
            const auto object = parse_object(texts[at]);
            hstring read;
            ASSERT_EQ(hr{object->GetNamedString(text(u"a").get(), read.put())}, hr{S_OK}) << "text " << at;
            EXPECT_EQ(view(read), expected[at]) << "text " << at << ", round " << round;
            // Picked in the middle round so that five more documents are parsed while it lives:
            // the last text of this round and all four of the next. If its memory were handed on,
            // one of them would overwrite it.
            if (at == 2 && round == 1) alive = object;  // one stays alive while the others come and go
        }
    }
    hstring read;
    ASSERT_EQ(hr{alive->GetNamedString(text(u"a").get(), read.put())}, hr{S_OK});
    EXPECT_EQ(view(read), u"short again") << "the document kept alive";
}

// Distinct names: a letter, then as many x as the round of the alphabet.
std::u16string member_name(int at) {
    std::u16string name(1, u'm');
    // The letter carries at % 26 and the number of x carries at / 26, so no two indices share a
    // name: 0 is mAx, 25 is mZx, 26 is mAxx and 299 is mN with twelve x.
    name += static_cast<char16_t>(u'A' + at % 26);
    name.append(static_cast<std::size_t>(at / 26 + 1), u'x');
    return name;
}

TEST_F(ParsedValues, ManyMembersAreAllFound) {
    // enough members for the object to index them by name
    std::u16string json(1, u'{');
    for (int at = 0; at < 300; ++at) {
        json += u'"';
        json += member_name(at);
        json += u"\":";
        // The value is one digit, at % 10, so member 123 holds 3.
        json += static_cast<char16_t>(u'0' + at % 10);
        // A comma may follow every member, the last included, because the repeated mAx is added
        // after the loop; without it the text would end in a trailing comma and be refused.
        json += u',';
    }
    json += u"\"mAx\":7}";  // the first name again, once the index exists
    const auto object = parse_object(json);
    for (int at = 0; at < 300; ++at) {
        const std::u16string name = member_name(at);
        // The members hold 0 to 9, so -1 cannot be mistaken for a value that was read.
        double read = -1;
        EXPECT_EQ(hr{object->GetNamedNumber(text(name).get(), &read)}, hr{S_OK}) << printable(name);
        // Member 0 was written first as 0 and again at the end as 7. A lookup that still found the
        // first one would read 0, so the index must lead to the later member.
        EXPECT_EQ(read, at == 0 ? 7 : at % 10) << printable(name);
    }
}

}  // namespace
}  // namespace json_tests
