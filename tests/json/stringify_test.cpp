// Stringify writes text that parses back to the same members and values, in the order of
// insertion. Only integral numbers have a fixed text: no fraction below 2^53. Every other check
// parses the text back.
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

// Shared round trip for the suites below. The parameterised fixtures derive from it and add their
// own row type, so a change to through_text reaches the number and string suites together.
class Stringify : public JsonTest {
protected:
    // Writes `value` as the only member of an object and reads the member back from the text.
    com_ptr<abi::IJsonValue> through_text(const com_ptr<abi::IJsonValue>& value) const {
        // The value goes in as a member because the way back is parse_object, which takes the text
        // of an object.
        const auto object = new_object();
        set(object, u"v", value);
        // Kept in a variable so that a failure can print the very text that was parsed.
        const std::u16string written = stringify(object);
        com_ptr<abi::IJsonValue> read;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns one. After a failed read the caller gets the pointer as the
        // call left it.
        EXPECT_EQ(hr{parse_object(written)->GetNamedValue(text(u"v").get(), read.put())}, hr{S_OK})
            << printable(written);
        return read;
    }
};

// A number and its one accepted spelling. The text is a view of a literal, so the table can be
// constexpr, and it also supplies the name of the case.
struct integral_case {
    double number;
    std::u16string_view text;
};
// The ends are 2^53 - 1 and its negative, the last integers before 2^53, where doubles begin to
// skip odd integers. 1e15 is there because a general number format could well choose an exponent
// for it.
constexpr integral_case kIntegrals[] = {
    {0, u"0"},
    {1, u"1"},
    {-1, u"-1"},
    {42, u"42"},
    {-42, u"-42"},
    {1e15, u"1000000000000000"},
    {9007199254740991.0, u"9007199254740991"},
    {-9007199254740991.0, u"-9007199254740991"},
};

// The fixture base gives the helpers and WithParamInterface gives the row; TEST_P needs both in
// one class.
class StringifyIntegral : public Stringify, public ::testing::WithParamInterface<integral_case> {};

// Compares the text itself, first for a bare number and then inside an object, where it must stand
// unquoted between the colon and the brace: 42 gives 42 and then {"n":42}.
TEST_P(StringifyIntegral, HasNoFractionBelow2To53) {
    const auto [number, expected] = GetParam();
    EXPECT_EQ(stringify(number_value(number)), expected);
    const auto object = new_object();
    set(object, u"n", number_value(number));
    EXPECT_EQ(stringify(object), u"{\"n\":" + std::u16string(expected) + u"}") << "as a member";
}

// The expected text as the case's name, its sign spelt out.
std::string integral_name(const ::testing::TestParamInfo<integral_case>& info) {
    // The sign is taken from the number, because a minus is not allowed in a GoogleTest case name.
    // Without the prefix, 1 and -1 would both be called "1", and duplicate names are refused.
    std::string name = info.param.number < 0 ? "minus_" : "";
    for (const char16_t unit : info.param.text) {
        // Lets through digits alone, which drops the minus of the text: -42 becomes "minus_" and
        // then "42". The cast loses nothing, since a digit fits in a char.
        if (unit >= u'0' && unit <= u'9') name += static_cast<char>(unit);
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Json, StringifyIntegral, ::testing::ValuesIn(kIntegrals), integral_name);

// A double whose text is left open. The row is a label, needed because the values themselves would
// make poor case names.
struct number_case {
    const char* row;
    double number;
};
// The rows cover inexact decimals, the ends of the double range, and values around 2^53. From 2^53
// on neighbouring doubles are 2 apart, so the next one after 9007199254740992 is 9007199254740994.
constexpr number_case kNumbers[] = {
    {"one tenth", 0.1},
    {"one and a half", 1.5},
    {"minus 2.5e-7", -2.5e-7},
    {"one third", 1.0 / 3},
    {"123456.789", 123456.789},
    {"2 to the 53", 9007199254740992.0},
    {"2 to the 53 plus 2", 9007199254740994.0},
    {"minus 2 to the 53 minus 2", -9007199254740994.0},
    {"1e21", 1e21},
    {"1e300", 1e300},
    {"minus zero", -0.0},
    {"largest", std::numeric_limits<double>::max()},
    {"lowest", std::numeric_limits<double>::lowest()},
    {"smallest normal", std::numeric_limits<double>::min()},
    {"smallest subnormal", std::numeric_limits<double>::denorm_min()},
    {"epsilon", std::numeric_limits<double>::epsilon()},
};

class StringifyNumber : public Stringify, public ::testing::WithParamInterface<number_case> {};

// Asks that the text hold enough digits to give the same double again, whatever form it takes. One
// third, for instance, needs up to 17 significant digits; a text cut to 15 would read back as a
// neighbour.
TEST_P(StringifyNumber, ReadsBackExactly) {
    const double number = GetParam().number;
    // Starts at a value that is in no row, so a read that reports success without writing its
    // result cannot pass.
    double read = 12345;
    EXPECT_EQ(hr{through_text(number_value(number))->GetNumber(&read)}, hr{S_OK}) << number;
    // Compares bits and not values because -0.0 == 0.0 holds. A writer that dropped the sign of
    // minus zero would pass a plain comparison, but the two differ in the top bit.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(number))
        << number << " read back as " << read << " from " << printable(stringify(number_value(number)));
    com_ptr<abi::IJsonValue> alone;
    // The bare number must also be a whole JSON text for IJsonValue's parser. Success is enough
    // here; the value was compared above.
    EXPECT_EQ(hr{values->Parse(text(stringify(number_value(number))).get(), alone.put())}, hr{S_OK}) << number;
}

INSTANTIATE_TEST_SUITE_P(Json, StringifyNumber, ::testing::ValuesIn(kNumbers),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

// Builds the 32 units from U+0000 to U+001F, the ones JSON forbids to stand raw in a string. They
// are appended one at a time, so the leading NUL counts as a unit and does not end the text.
std::u16string every_control_unit() {
    std::u16string units;
    for (char16_t unit = 0; unit < 0x20; ++unit) units += unit;
    return units;
}

// The units are an owned string and not a view, because two rows are built at run time: the
// control units and the long run of backslashes.
struct string_case {
    const char* row;
    std::u16string units;
};
// The suffix s on the row with the embedded NUL keeps all three units; a conversion from a plain
// literal would stop after "a". The long run doubles when escaped, so its 100000 units become
// 200000 between the quotes, which tests growth of the output far past the input.
const string_case kStrings[] = {
    {"empty", u""},
    {"plain", u"plain"},
    {"every control unit", every_control_unit()},
    {"quote backslash and slash", u"\"\\/"},
    {"DEL and non-ASCII up to U+FFFF", u"\x7F\u00FF\u2028\u2029\uFFFF"},
    {"surrogate pair", u"\U0001F600"},
    {"embedded NUL", u"a\0b"s},
    {"lone leading surrogate", u"\xD800"},
    {"lone trailing surrogate", u"\xDC00"},
    {"trailing before leading surrogate", u"\xDC00\xD800"},
    {"text then a lone leading surrogate", u"x\xDBFF"},
    {"100000 backslashes", std::u16string(100000, u'\\')},
};

class StringifyString : public Stringify, public ::testing::WithParamInterface<string_case> {};

// Sends the same units through three places: a member's value, a member's name and a string on its
// own. Lone surrogates must come back as they were, so a writer that replaced them with U+FFFD
// would fail.
TEST_P(StringifyString, ReadsBackUnitForUnit) {
    const std::u16string& units = GetParam().units;
    hstring read;
    EXPECT_EQ(hr{through_text(string_value(units))->GetString(read.put())}, hr{S_OK});
    EXPECT_EQ(read.view(), units);
    // as a member name too
    const auto object = new_object();
    set(object, units, boolean_value(true));
    // Receives a result that is not compared: finding the member under the original units is what
    // shows that its name survived.
    boolean flag = 0;
    EXPECT_EQ(hr{parse_object(stringify(object))->GetNamedBoolean(text(units).get(), &flag)}, hr{S_OK}) << "as a name";
    // and a string value on its own
    com_ptr<abi::IJsonValue> alone;
    // Fatal, since the next line calls through the pointer that this parse fills.
    ASSERT_EQ(hr{values->Parse(text(stringify(string_value(units))).get(), alone.put())}, hr{S_OK}) << "on its own";
    EXPECT_EQ(hr{alone->GetString(read.put())}, hr{S_OK}) << "on its own";
    EXPECT_EQ(read.view(), units) << "on its own";
}

INSTANTIATE_TEST_SUITE_P(Json, StringifyString, ::testing::ValuesIn(kStrings),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

// The escapes as written, wherever a unit that needs one stands among units that do not (the
// writer looks at several units at once), and high units, which need none, beside it.
TEST_F(Stringify, EscapesEveryUnitThatNeedsOneWhereverItStands) {
    // The expected spelling of a unit: the short escape where JSON has one, except for the slash,
    // which needs none and is not in the tested set. Otherwise it is the six-unit form.
    const auto escaped = [](char16_t unit) -> std::u16string {
        switch (unit) {
            case u'"': return u"\\\"";
            case u'\\': return u"\\\\";
            case u'\b': return u"\\b";
            case u'\f': return u"\\f";
            case u'\n': return u"\\n";
            case u'\r': return u"\\r";
            case u'\t': return u"\\t";
            default: break;
        }
        // Fixes upper-case digits as part of the expected text.
        constexpr char16_t kHex[] = u"0123456789ABCDEF";
        // Two zeros can be fixed because the units that get here are below 0x20. For 0x1F the
        // shift gives 1 and the mask gives 15, so the result ends in 1F.
        return {u'\\', u'u', u'0', u'0', kHex[unit >> 4], kHex[unit & 0xF]};
    };
    // 32 control units, the quote and the backslash: 34 units, each tried at 19 positions, which
    // makes 646 strings.
    const std::u16string needing = every_control_unit() + u"\"\\";
    for (const char16_t unit : needing) {
        // Nineteen is not a multiple of 2, 4, 8 or 16, so whichever of these block sizes a writer
        // uses, the unit is met at every place within a block and also in the remainder after the
        // last full one.
        for (std::size_t at = 0; at < 19; ++at) {
            // Made afresh for each position, so that no unit from the round before is left in it.
            std::u16string units(19, u'a');
            // The offsets 3 and 5 wrap round and never meet each other or the tested unit. With at
            // = 17 the high units land at 1 and 3. A signed comparison with 0x20 would take them
            // for negative and escape them.
            units[(at + 3) % 19] = u'\x8000';  // a unit with its top bit set is no control unit
            units[(at + 5) % 19] = u'\xFFFF';
            units[at] = unit;
            // Only the tested unit changes; the text before and after it is copied as it stands,
            // high units included.
            std::u16string expected = u"\"" + units.substr(0, at) + escaped(unit) + units.substr(at + 1) + u"\"";
            EXPECT_EQ(stringify(string_value(units)), expected) << "unit " << static_cast<int>(unit) << " at " << at;
        }
    }
    // The units next to each boundary: 0x1F is the last control unit and 0x20 the first that is
    // none, 0x21 lies just below the quote, 0x5B and 0x5D lie on either side of the backslash, and
    // 0x7F must stay raw.
    EXPECT_EQ(stringify(string_value(u"\x1F\x20\x21\x5B\x5D\x7F")), u"\"\\u001F !\x5B\x5D\x7F\"")
        << "neighbours of the escaped";
}

TEST_F(Stringify, RawLoneSurrogateInTextSurvivesParseAndStringify) {
    // The surrogates stand in the text as raw units and not as escapes, one in a name and one
    // inside a value.
    const std::u16string_view json = u"{\"\xD800\":\"a\xDC00z\"}";
    // Parsed, written and parsed again, so a loss in either direction shows in the lookup by name
    // or in the value.
    const auto again = parse_object(stringify(parse_object(json)));
    hstring read;
    EXPECT_EQ(hr{again->GetNamedString(text(u"\xD800").get(), read.put())}, hr{S_OK}) << printable(json);
    EXPECT_EQ(read.view(), u"a\xDC00z") << printable(json);
}

struct scalar_case {
    const char* row;
    std::u16string_view json;
};
// One row for each kind that is not a container, with both booleans. Containers are covered
// further down.
constexpr scalar_case kScalars[] = {
    {"true", u"true"}, {"false", u"false"}, {"null", u"null"}, {"string", u"\"s\""}, {"number", u"2.5"},
};

class StringifyScalar : public Stringify, public ::testing::WithParamInterface<scalar_case> {};

// Compares kinds alone: a string that lost its quotes, say, would fail to parse or come back as
// another kind. The values are compared in other tests.
TEST_P(StringifyScalar, WritesItselfAsItsKind) {
    const auto value = parse_value(GetParam().json);
    const auto again = parse_value(stringify(value));
    // No row is an object, so neither variable starts at an answer that could be right.
    abi::JsonValueType before = abi::JsonValueType_Object, after = abi::JsonValueType_Object;
    EXPECT_EQ(hr{value->get_ValueType(&before)}, hr{S_OK});
    EXPECT_EQ(hr{again->get_ValueType(&after)}, hr{S_OK});
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Json, StringifyScalar, ::testing::ValuesIn(kScalars),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

TEST_F(Stringify, CreatedBooleansWriteThemselves) {
    // One variable serves both halves: it starts at 0, so true has to change it to 1, and false
    // then has to change it back.
    boolean flag = 0;
    EXPECT_EQ(hr{parse_value(stringify(boolean_value(true)))->GetBoolean(&flag)}, hr{S_OK});
    EXPECT_EQ(flag, 1) << "true";
    EXPECT_EQ(hr{parse_value(stringify(boolean_value(false)))->GetBoolean(&flag)}, hr{S_OK});
    EXPECT_EQ(flag, 0) << "false";
}

// An object with the same four members, built by insertion or parsed from text.
class StringifyMembers;
// The row needs the fixture for its maker and the fixture needs the row as its parameter, so the
// fixture is only declared above this struct and defined below it.
struct ordered_case {
    const char* row;
    com_ptr<abi::IJsonObject> (*make)(const StringifyMembers&);
};

// The makers in the table are lambdas outside the class, so the helpers they call are made public
// here. A maker that needs another helper needs another line here.
class StringifyMembers : public Stringify, public ::testing::WithParamInterface<ordered_case> {
public:
    using JsonTest::new_object;
    using JsonTest::number_value;
    using JsonTest::parse_object;
    using JsonTest::set;
};

// The lambdas capture nothing, which lets them convert to the plain function pointer of the row.
const ordered_case kOrderedObjects[] = {
    {"built",
     [](const StringifyMembers& t) {
         const auto built = t.new_object();
         // This order is neither ascending nor descending, so a container that sorted its names
         // either way would be noticed.
         for (const char16_t* name : {u"zeta", u"alpha", u"mu", u"beta"}) t.set(built, name, t.number_value(1));
         return built;
     }},
    {"parsed",
     [](const StringifyMembers& t) { return t.parse_object(u"{\"zeta\":1,\"alpha\":1,\"mu\":1,\"beta\":1}"); }},
};

TEST_P(StringifyMembers, KeepTheOrderOfInsertion) {
    const std::u16string written = stringify(GetParam().make(*this));
    // The search begins at the start of the text for each name, and the position found must not
    // lie before the previous one. Two different names cannot begin at the same place, so not
    // before means after.
    std::size_t last = 0;
    // The quotes belong to the search, so that a whole name is matched.
    for (const char16_t* name : {u"\"zeta\"", u"\"alpha\"", u"\"mu\"", u"\"beta\""}) {
        const std::size_t at = written.find(name);
        ASSERT_NE(at, std::u16string::npos) << printable(name) << " in " << printable(written);
        EXPECT_GE(at, last) << printable(name) << " in " << printable(written);
        last = at;
    }
}

INSTANTIATE_TEST_SUITE_P(Json, StringifyMembers, ::testing::ValuesIn(kOrderedObjects),
                         [](const auto& info) { return std::string(info.param.row); });

// A parsed object's duplicate names, the first member among them, in an object small enough to
// be scanned for them and in one large enough to be indexed: each name is written once, with
// its last value.
TEST_F(Stringify, ParsedDuplicateNamesAreWrittenOnceWithTheirLastValue) {
    // The two counts pick the two ways of finding duplicates. If the size at which a parsed object
    // is indexed changes, they must still lie on either side of it.
    for (const std::size_t names : {3u, 20u}) {
        std::u16string json = u"{";
        // The first round gives each name the value 1 and the second repeats the names with 2.
        // Three names make kx, kxx and kxxx at 1 and then the same three at 2.
        for (std::size_t round = 0; round < 2; ++round) {
            for (std::size_t at = 0; at < names; ++at) {
                // A size above 1 means that something follows the opening brace, so no comma goes
                // before the first member.
                if (json.size() > 1) json += u",";
                json += u"\"k" + std::u16string(at + 1, u'x') + u"\":" + (round ? u"2" : u"1");
            }
        }
        json += u"}";
        // The duplicates are looked for in this text, because reading the members back could not
        // show a name that was written twice.
        const std::u16string written = stringify(parse_object(json));
        const auto again = parse_object(written);
        for (std::size_t at = 0; at < names; ++at) {
            const std::u16string name = u"k" + std::u16string(at + 1, u'x');
            double number = 0;
            EXPECT_EQ(hr{again->GetNamedNumber(text(name).get(), &number)}, hr{S_OK}) << printable(name);
            EXPECT_EQ(number, 2) << printable(name) << " in " << printable(written);
            // With its closing quote "kx" does not match within "kxx", although each name is the
            // beginning of the next. The values are numbers, so a match is a member's name.
            const std::u16string quoted = u"\"" + name + u"\"";
            std::size_t times = 0;
            for (std::size_t found = written.find(quoted); found != std::u16string::npos;
                 found = written.find(quoted, found + 1)) {
                ++times;
            }
            EXPECT_EQ(times, 1u) << printable(name) << " in " << printable(written);
        }
    }
}

// Walks the tree member by member instead of comparing texts, since the spelling is not fixed. The
// reads that yield a pointer used later are fatal on failure; the others let the test go on and
// report more.
TEST_F(Stringify, TreeOfEveryKindReadsBack) {
    const std::u16string_view json =
        u"{\"o\":{\"in\":{\"deeper\":[true,false,null]}},\"a\":[1,[2,[3]],{\"k\":\"v\"},[]],\"e\":{},"
        u"\"s\":\"t\\u0000\\n\",\"n\":-0.25,\"t\":true,\"f\":false,\"z\":null}";
    const auto again = parse_object(stringify(parse_object(json)));

    com_ptr<abi::IJsonObject> o, in;
    ASSERT_EQ(hr{again->GetNamedObject(text(u"o").get(), o.put())}, hr{S_OK});
    ASSERT_EQ(hr{o->GetNamedObject(text(u"in").get(), in.put())}, hr{S_OK});
    com_ptr<abi::IJsonArray> deeper;
    ASSERT_EQ(hr{in->GetNamedArray(text(u"deeper").get(), deeper.put())}, hr{S_OK});
    // Starts at 2, which is neither boolean, so the first read has to write its result.
    boolean flag = 2;
    EXPECT_EQ(hr{deeper->GetBooleanAt(0, &flag)}, hr{S_OK});
    EXPECT_EQ(flag, 1) << "o.in.deeper[0]";
    EXPECT_EQ(hr{deeper->GetBooleanAt(1, &flag)}, hr{S_OK});
    EXPECT_EQ(flag, 0) << "o.in.deeper[1]";
    EXPECT_EQ(hr{deeper->GetBooleanAt(2, &flag)}, hr{E_ILLEGAL_METHOD_CALL}) << "o.in.deeper[2] is null";
    // Reading one past the end shows that no element was added on the way; the same is done for
    // both arrays below.
    EXPECT_EQ(hr{deeper->GetBooleanAt(3, &flag)}, hr{E_BOUNDS}) << "o.in.deeper has three elements";

    com_ptr<abi::IJsonArray> a, a1, a11;
    ASSERT_EQ(hr{again->GetNamedArray(text(u"a").get(), a.put())}, hr{S_OK});
    double number = 0;
    EXPECT_EQ(hr{a->GetNumberAt(0, &number)}, hr{S_OK});
    EXPECT_EQ(number, 1) << "a[0]";
    ASSERT_EQ(hr{a->GetArrayAt(1, a1.put())}, hr{S_OK});
    ASSERT_EQ(hr{a1->GetArrayAt(1, a11.put())}, hr{S_OK});
    EXPECT_EQ(hr{a11->GetNumberAt(0, &number)}, hr{S_OK});
    EXPECT_EQ(number, 3) << "a[1][1][0]";
    com_ptr<abi::IJsonObject> a2;
    ASSERT_EQ(hr{a->GetObjectAt(2, a2.put())}, hr{S_OK});
    hstring v;
    EXPECT_EQ(hr{a2->GetNamedString(text(u"k").get(), v.put())}, hr{S_OK});
    EXPECT_EQ(view(v), u"v") << "a[2].k";
    com_ptr<abi::IJsonArray> a3;
    ASSERT_EQ(hr{a->GetArrayAt(3, a3.put())}, hr{S_OK});
    // Index 0 is already past the end of an empty array.
    EXPECT_EQ(hr{a3->GetNumberAt(0, &number)}, hr{E_BOUNDS}) << "a[3] is empty";
    EXPECT_EQ(hr{a->GetNumberAt(4, &number)}, hr{E_BOUNDS}) << "a has four elements";

    com_ptr<abi::IJsonObject> e;
    ASSERT_EQ(hr{again->GetNamedObject(text(u"e").get(), e.put())}, hr{S_OK});
    EXPECT_EQ(hr{e->GetNamedNumber(text(u"").get(), &number)}, hr{WEB_E_JSON_VALUE_NOT_FOUND}) << "e is empty";

    hstring s;
    EXPECT_EQ(hr{again->GetNamedString(text(u"s").get(), s.put())}, hr{S_OK});
    // The sv suffix keeps the NUL, so three units are compared and not just the first.
    EXPECT_EQ(s.view(), u"t\0\n"sv) << "s";
    EXPECT_EQ(hr{again->GetNamedNumber(text(u"n").get(), &number)}, hr{S_OK});
    // -0.25 is an exact binary fraction, so plain equality is enough.
    EXPECT_EQ(number, -0.25) << "n";
    EXPECT_EQ(hr{again->GetNamedBoolean(text(u"t").get(), &flag)}, hr{S_OK});
    EXPECT_EQ(flag, 1) << "t";
    EXPECT_EQ(hr{again->GetNamedBoolean(text(u"f").get(), &flag)}, hr{S_OK});
    EXPECT_EQ(flag, 0) << "f";
    com_ptr<abi::IJsonValue> z;
    ASSERT_EQ(hr{again->GetNamedValue(text(u"z").get(), z.put())}, hr{S_OK});
    // Starts at a kind other than the expected one, so the read has to change it.
    abi::JsonValueType kind = abi::JsonValueType_Object;
    EXPECT_EQ(hr{z->get_ValueType(&kind)}, hr{S_OK});
    EXPECT_EQ(kind, abi::JsonValueType_Null) << "z";
}

TEST_F(Stringify, EmptyContainersReadBack) {
    // Starts at null, the kind of neither container.
    abi::JsonValueType kind = abi::JsonValueType_Null;
    EXPECT_EQ(hr{parse_value(stringify(new_object()))->get_ValueType(&kind)}, hr{S_OK});
    EXPECT_EQ(kind, abi::JsonValueType_Object) << "an activated object";
    // The empty array comes from its class's own factory, so it is one that no parser has filled.
    const auto array_factory = activate<IActivationFactory>(RuntimeClass_Windows_Data_Json_JsonArray);
    com_ptr<IInspectable> array;
    ASSERT_EQ(hr{array_factory->ActivateInstance(array.put())}, hr{S_OK});
    EXPECT_EQ(hr{parse_value(stringify(as<abi::IJsonValue>(array)))->get_ValueType(&kind)}, hr{S_OK});
    EXPECT_EQ(kind, abi::JsonValueType_Array) << "an activated array";
}

// The depth counts containers with the outermost included, and goes with the code that Stringify
// must return for it.
struct depth_case {
    std::size_t depth;
    HRESULT expected;
};
// 512 and 513 lie on either side of the limit. 200000 gives the same answer as 513, but its
// release would take one nested call per object if it were done by plain recursion.
constexpr depth_case kDepths[] = {{512, S_OK}, {513, WEB_E_INVALID_JSON_STRING}, {200000, WEB_E_INVALID_JSON_STRING}};

class StringifyDepth : public Stringify, public ::testing::WithParamInterface<depth_case> {};

TEST_P(StringifyDepth, IsWrittenUpToTheLimitOnlyAndReleasesSafely) {
    // Each row builds its own chain, so the deep one is also released within its own test.
    const auto [depth, expected] = GetParam();
    const auto factory = activate<IActivationFactory>(RuntimeClass_Windows_Data_Json_JsonObject);
    const hstring next_name = text(u"next");
    // A chain of objects, each the member "next" of the one before; depth counts the objects.
    com_ptr<IInspectable> instance;
    EXPECT_EQ(hr{factory->ActivateInstance(instance.put())}, hr{S_OK});
    const auto object = as<abi::IJsonObject>(instance);
    com_ptr<abi::IJsonObject> at = object;
    // Starts at 1 because the outermost object already exists: depth 512 makes 511 more. Linking
    // from the outside inwards keeps the loop flat, with no recursion in the test itself.
    for (std::size_t level = 1; level < depth; ++level) {
        EXPECT_EQ(hr{factory->ActivateInstance(instance.put())}, hr{S_OK});
        const auto next = as<abi::IJsonObject>(instance);
        EXPECT_EQ(hr{at->SetNamedValue(next_name.get(), as<abi::IJsonValue>(next).get())}, hr{S_OK});
        at = next;
    }
    // Both variables still refer to the innermost object. They are cleared so that the test keeps
    // no hold inside the chain and the release at the end starts from the outermost object.
    at = nullptr;
    instance = nullptr;
    hstring written;
    EXPECT_EQ(hr{as<abi::IJsonValue>(object)->Stringify(written.put())}, hr{expected});
    if (SUCCEEDED(expected)) {
        EXPECT_EQ(static_cast<bool>(parse_object(view(written))), true) << "reads back";
    } else {
        // The error is taken before any other call on this thread, which could replace it.
        test_support::expect_error_code(take_thread_error(), expected, std::to_string(depth) + " deep");
        // A refusal must not hand out the part of the text written so far.
        EXPECT_TRUE(written.empty());
    }
}  // the release of the 200000-deep chain must not overflow the stack

INSTANTIATE_TEST_SUITE_P(Json, StringifyDepth, ::testing::ValuesIn(kDepths),
                         [](const auto& info) { return std::to_string(info.param.depth) + "_deep"; });

// An object that contains itself has no finite text, so the answer must be the same error as for a
// chain that is too deep.
TEST_F(Stringify, CycleIsRefusedNotFollowedForever) {
    const auto object = new_object();
    set(object, u"self", as<abi::IJsonValue>(object));
    hstring written;
    EXPECT_EQ(hr{as<abi::IJsonValue>(object)->Stringify(written.put())}, hr{WEB_E_INVALID_JSON_STRING}) << "self";
    set(object, u"self", number_value(0));  // breaks the cycle, so that the object can go
}

}  // namespace
}  // namespace json_tests
