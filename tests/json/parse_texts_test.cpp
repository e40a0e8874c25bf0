// Which texts the two statics accept: JsonValue's take any value at the top, JsonObject's only
// an object. Parse fails with the refusal's code; TryParse reports the same refusal through its
// flag, with S_OK and a null result.
#include <string>
#include <string_view>

#include "case_name.h"
#include "json_fixture.h"

namespace json_tests {
namespace {

using namespace std::literals;

constexpr HRESULT OK = S_OK;
constexpr HRESULT NOT_JSON = WEB_E_INVALID_JSON_STRING;
// A well-formed number that a double cannot hold has a code of its own, at both ends of the range:
// 1e400 is too large, and 2e-324 is not zero but would round to zero.
constexpr HRESULT OUT_OF_RANGE = WEB_E_INVALID_JSON_NUMBER;

// The two codes differ only where the text is JSON but its top is not an object: [] is OK as a
// value and NOT_JSON as an object. A text that JsonValue refuses gets the same code from
// JsonObject, so a bare 1e400 is OUT_OF_RANGE for both, although its top is no object either.
struct text_case {
    // Both the label in failure messages and the source of the test's name. GoogleTest needs the
    // names within one instantiation to be unique, so two rows must not share a label.
    const char* row;
    // A view made from a plain literal ends at the first NUL, so a row with a raw NUL needs the sv
    // suffix. Without it, u"{}\0" would be just the two units {} and would be accepted.
    std::u16string_view text;
    HRESULT as_value;   // JsonValue.Parse
    HRESULT as_object;  // JsonObject.Parse
};

// The first error in reading order decides the code: [1e400 x is OUT_OF_RANGE, [x 1e400] is
// NOT_JSON. Fraction and exponent are weighed together: 0.1e310 is 1e309 and too large, while
// 0.001e310 is 1e307 and fits. 2e-324 is refused because it lies below half of the smallest
// subnormal, about 4.94e-324, and so would round to zero; a number whose digits are all zero is
// accepted even with an exponent such as 400 or 99999.
constexpr text_case kTexts[] = {
    // accepted
    {"empty object", u"{}", OK, OK},
    {"space, tab, CR and LF around every token",
     u" \t\r\n{ \t\r\n\"a\" \t\r\n: \t\r\n[ \t\r\n1 \t\r\n, \t\r\n2 \t\r\n] \t\r\n} \t\r\n", OK, OK},
    {"object of every kind", u"{\"o\":{},\"a\":[],\"s\":\"x\",\"n\":-1.5e3,\"t\":true,\"f\":false,\"z\":null}", OK, OK},
    {"array at the top", u"[1,\"a\",{}]", OK, NOT_JSON},
    {"empty array at the top", u"[]", OK, NOT_JSON},
    {"string at the top", u"\"text\"", OK, NOT_JSON},
    {"number at the top", u"-0.5E+3", OK, NOT_JSON},
    {"true at the top", u"true", OK, NOT_JSON},
    {"false at the top", u"false", OK, NOT_JSON},
    {"null at the top", u"null", OK, NOT_JSON},
    {"zero", u"0", OK, NOT_JSON},
    {"negative zero", u"-0", OK, NOT_JSON},
    {"every simple escape", u"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", OK, NOT_JSON},
    {"unicode escapes in both cases", u"\"\\u00e9\\u00E9\"", OK, NOT_JSON},
    {"escaped surrogate pair", u"\"\\uD83D\\uDE00\"", OK, NOT_JSON},
    {"escaped NUL", u"\"\\u0000\"", OK, NOT_JSON},
    {"raw surrogate pair", u"\"\U0001F600\"", OK, NOT_JSON},
    {"raw lone leading surrogate", u"\"\xD800\"", OK, NOT_JSON},
    {"raw lone trailing surrogate", u"{\"\xDC00\":\"\xDC00\"}", OK, OK},
    {"duplicate names", u"{\"a\":1,\"a\":2}", OK, OK},
    {"long integer", u"123456789012345678901234567890", OK, NOT_JSON},

    // refused as not JSON
    {"empty text, the null string", u"", NOT_JSON, NOT_JSON},
    {"only white space", u" \t\r\n", NOT_JSON, NOT_JSON},
    {"True", u"True", NOT_JSON, NOT_JSON},
    {"True as a member", u"{\"a\":True}", NOT_JSON, NOT_JSON},
    {"nul", u"nul", NOT_JSON, NOT_JSON},
    {"truee", u"truee", NOT_JSON, NOT_JSON},
    {"bare word", u"abc", NOT_JSON, NOT_JSON},
    {"trailing comma in an array", u"[1,]", NOT_JSON, NOT_JSON},
    {"trailing comma in an object", u"{\"a\":1,}", NOT_JSON, NOT_JSON},
    {"leading comma", u"[,1]", NOT_JSON, NOT_JSON},
    {"missing comma in an array", u"[1 2]", NOT_JSON, NOT_JSON},
    {"missing comma in an object", u"{\"a\":1 \"b\":2}", NOT_JSON, NOT_JSON},
    {"missing colon", u"{\"a\" 1}", NOT_JSON, NOT_JSON},
    {"missing value", u"{\"a\":}", NOT_JSON, NOT_JSON},
    {"unterminated string", u"\"abc", NOT_JSON, NOT_JSON},
    {"unterminated name", u"{\"abc", NOT_JSON, NOT_JSON},
    {"unterminated object", u"{\"a\":1", NOT_JSON, NOT_JSON},
    {"unterminated empty object", u"{", NOT_JSON, NOT_JSON},
    {"unterminated array", u"[1", NOT_JSON, NOT_JSON},
    {"lone closing bracket", u"]", NOT_JSON, NOT_JSON},
    {"mismatched brackets", u"[}", NOT_JSON, NOT_JSON},
    {"raw tab in a string", u"\"a\tb\"", NOT_JSON, NOT_JSON},
    {"raw tab in a name", u"{\"a\tb\":1}", NOT_JSON, NOT_JSON},
    {"raw line feed in a string", u"\"a\nb\"", NOT_JSON, NOT_JSON},
    {"raw U+0001 in a string", u"\"a\x01\"", NOT_JSON, NOT_JSON},
    {"raw U+001F in a string", u"\"a\x1F\"", NOT_JSON, NOT_JSON},
    {"raw NUL in a string", u"\"a\0b\""sv, NOT_JSON, NOT_JSON},
    {"vertical tab before the value", u"\v{}", NOT_JSON, NOT_JSON},
    {"vertical tab after the value", u"{}\v", NOT_JSON, NOT_JSON},
    {"vertical tab between tokens", u"{\v}", NOT_JSON, NOT_JSON},
    {"form feed as white space", u"\f{}", NOT_JSON, NOT_JSON},
    {"no-break space as white space", u"\u00A0{}", NOT_JSON, NOT_JSON},
    {"short unicode escape", u"\"\\u123\"", NOT_JSON, NOT_JSON},
    {"non-hex unicode escape", u"\"\\u12G4\"", NOT_JSON, NOT_JSON},
    {"unknown escape", u"\"\\x41\"", NOT_JSON, NOT_JSON},
    {"escaped single quote", u"\"\\'\"", NOT_JSON, NOT_JSON},
    {"escaped lone leading surrogate", u"\"\\uD800\"", NOT_JSON, NOT_JSON},
    {"escaped leading surrogate before text", u"\"\\uD800x\"", NOT_JSON, NOT_JSON},
    {"escaped lone trailing surrogate", u"\"\\uDC00\"", NOT_JSON, NOT_JSON},
    {"text after the value", u"{} x", NOT_JSON, NOT_JSON},
    {"two objects", u"{}{}", NOT_JSON, NOT_JSON},
    {"two numbers", u"1 2", NOT_JSON, NOT_JSON},
    {"NUL after the value", u"{}\0"sv, NOT_JSON, NOT_JSON},
    {"NUL and a second value", u"{}\0{}"sv, NOT_JSON, NOT_JSON},
    {"NUL inside a number", u"[12\0]"sv, NOT_JSON, NOT_JSON},
    {"single quotes", u"{'a':1}", NOT_JSON, NOT_JSON},
    {"unquoted name", u"{a:1}", NOT_JSON, NOT_JSON},
    {"number as a name", u"{1:1}", NOT_JSON, NOT_JSON},
    {"block comment", u"/*c*/{}", NOT_JSON, NOT_JSON},
    {"line comment", u"{}//c", NOT_JSON, NOT_JSON},
    {"NaN", u"NaN", NOT_JSON, NOT_JSON},
    {"Infinity", u"Infinity", NOT_JSON, NOT_JSON},
    {"minus Infinity", u"-Infinity", NOT_JSON, NOT_JSON},
    {"leading zero", u"01", NOT_JSON, NOT_JSON},
    {"leading plus", u"+1", NOT_JSON, NOT_JSON},
    {"fraction without digits", u"1.", NOT_JSON, NOT_JSON},
    {"no integer part", u".5", NOT_JSON, NOT_JSON},
    {"exponent without digits", u"1e", NOT_JSON, NOT_JSON},
    {"minus alone", u"-", NOT_JSON, NOT_JSON},
    {"hexadecimal number", u"0x10", NOT_JSON, NOT_JSON},

    // numbers and the range of a double
    {"largest double", u"1.7976931348623157e308", OK, NOT_JSON},
    {"smallest normal double", u"2.2250738585072014e-308", OK, NOT_JSON},
    {"smallest subnormal double", u"4.9e-324", OK, NOT_JSON},
    {"subnormal double", u"[1e-320]", OK, NOT_JSON},
    {"zero with a large negative exponent", u"0e-400", OK, NOT_JSON},
    {"overflow", u"1.7976931348623158e+3080", OUT_OF_RANGE, OUT_OF_RANGE},
    {"negative overflow", u"-1.7976931348623158e+3080", OUT_OF_RANGE, OUT_OF_RANGE},
    {"overflow just past the largest double", u"1.8e308", OUT_OF_RANGE, OUT_OF_RANGE},
    {"overflow by the exponent", u"1e400", OUT_OF_RANGE, OUT_OF_RANGE},
    {"overflow with a fraction", u"0.1e310", OUT_OF_RANGE, OUT_OF_RANGE},
    {"zero with a huge exponent", u"0e400", OK, NOT_JSON},
    {"zero just past the exponent of the largest double", u"0e309", OK, NOT_JSON},
    {"zeros with huge exponents in an array", u"[0e309, 0.0e999]", OK, NOT_JSON},
    {"zero with a huge exponent as a member", u"{\"n\":-0.000E+99999}", OK, OK},
    {"a huge exponent that a fraction brings in range", u"0.001e310", OK, NOT_JSON},
    {"a zero exponent after an overflow", u"[0e400,1e400]", OUT_OF_RANGE, OUT_OF_RANGE},
    {"underflow to nothing", u"2.2250738585072014e-3080", OUT_OF_RANGE, OUT_OF_RANGE},
    {"below half the smallest subnormal", u"2e-324", OUT_OF_RANGE, OUT_OF_RANGE},
    {"overflow as a member", u"{\"n\":1.7976931348623158e+3080}", OUT_OF_RANGE, OUT_OF_RANGE},
    {"underflow as a member", u"{\"n\":2.2250738585072014e-3080}", OUT_OF_RANGE, OUT_OF_RANGE},
    {"underflow in an array", u"[0,2.2250738585072014e-3080]", OUT_OF_RANGE, OUT_OF_RANGE},
    {"a number out of range before text that is not JSON", u"[1e400 x", OUT_OF_RANGE, OUT_OF_RANGE},
    {"text that is not JSON before a number out of range", u"[x 1e400]", NOT_JSON, NOT_JSON},
};

class ParseTexts : public JsonTest {
protected:
    // Runs the four calls on one text.
    void expect_parsing(const char* row, std::u16string_view units, HRESULT as_value, HRESULT as_object) {
        // Held until the end of the method, because the calls below are given only its raw handle.
        const hstring input = text(units);
        {
            // Each call gets a pointer of its own, so a result left by one call cannot pass for
            // the result of the next.
            com_ptr<abi::IJsonValue> value;
            EXPECT_EQ(hr{values->Parse(input.get(), value.put())}, hr{as_value}) << row << ": JsonValue.Parse";
            // Checked apart from the code: a refusal must leave no object behind, and a success
            // must deliver one.
            EXPECT_EQ(static_cast<bool>(value), SUCCEEDED(as_value)) << row << ": JsonValue.Parse result";
            // Has to run before the next call on the statics, so that the error information it
            // reads belongs to this Parse.
            expect_message(row, "JsonValue.Parse", as_value);
        }
        {
            com_ptr<abi::IJsonValue> value;
            // 2 is neither of the two answers, so a TryParse that leaves the flag unwritten fails
            // the check below whichever answer the row expects.
            boolean succeeded = 2;
            EXPECT_EQ(hr{values->TryParse(input.get(), value.put(), &succeeded)}, hr{S_OK})
                << row << ": JsonValue.TryParse";
            // Compares with exactly 1 or 0, so another nonzero value does not count as true.
            EXPECT_EQ(succeeded, SUCCEEDED(as_value) ? 1 : 0) << row << ": JsonValue.TryParse flag";
            EXPECT_EQ(static_cast<bool>(value), SUCCEEDED(as_value)) << row << ": JsonValue.TryParse result";
        }
        {
            // From here on as_object rules. For the row [] the value calls above had to deliver a
            // result, and these two must deliver none.
            com_ptr<abi::IJsonObject> object;
            EXPECT_EQ(hr{objects->Parse(input.get(), object.put())}, hr{as_object}) << row << ": JsonObject.Parse";
            EXPECT_EQ(static_cast<bool>(object), SUCCEEDED(as_object)) << row << ": JsonObject.Parse result";
            expect_message(row, "JsonObject.Parse", as_object);
        }
        {
            // As with JsonValue.TryParse, no error information is looked at here: only the Parse
            // calls are followed by expect_message.
            com_ptr<abi::IJsonObject> object;
            boolean succeeded = 2;
            EXPECT_EQ(hr{objects->TryParse(input.get(), object.put(), &succeeded)}, hr{S_OK})
                << row << ": JsonObject.TryParse";
            EXPECT_EQ(succeeded, SUCCEEDED(as_object) ? 1 : 0) << row << ": JsonObject.TryParse flag";
            EXPECT_EQ(static_cast<bool>(object), SUCCEEDED(as_object)) << row << ": JsonObject.TryParse result";
        }
    }

    // A refusing Parse leaves its code and a message for the caller.
    static void expect_message(const char* row, const char* call, HRESULT expected) {
        // Taken ahead of the early return, so the thread's error information is read after an
        // accepted text too, although nothing is then checked.
        const thread_error left = take_thread_error();
        // An accepted text has no message to check, and where the error information cannot be
        // checked the test rests on the returned codes alone.
        if (SUCCEEDED(expected) || !test_support::error_information_checkable()) return;
        // An EXPECT and not an ASSERT, so the comparison of the code still runs and one failure
        // does not hide the other.
        EXPECT_TRUE(left.answered) << row << ": " << call << " left no error information";
        test_support::expect_error_code(left, expected, std::string(row) + ": " + call, true);
    }
};

// Adds only the parameter interface, because ParseTexts is already a GoogleTest fixture;
// TestWithParam would bring in a second Test base.
class ParsedText : public ParseTexts, public ::testing::WithParamInterface<text_case> {};

TEST_P(ParsedText, IsAcceptedOrRefusedWithItsCode) {
    const text_case& c = GetParam();
    expect_parsing(c.row, c.text, c.as_value, c.as_object);
}

// ValuesIn copies the rows, but the views in the copies still point at the string literals, which
// live as long as the program.
INSTANTIATE_TEST_SUITE_P(Json, ParsedText, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

// A null HSTRING is how Windows represents the empty string, so the calls must treat it as text
// with nothing in it: refused as not JSON, and not as a bad argument.
TEST_F(ParseTexts, NullTextIsNotJson) {
    com_ptr<abi::IJsonValue> value;
    EXPECT_EQ(hr{values->Parse(nullptr, value.put())}, hr{NOT_JSON}) << "JsonValue.Parse of null";
    com_ptr<abi::IJsonObject> object;
    EXPECT_EQ(hr{objects->Parse(nullptr, object.put())}, hr{NOT_JSON}) << "JsonObject.Parse of null";
    // Starts at the answer that is not expected, so the 0 checked below must have been written by
    // the call.
    boolean succeeded = 1;
    EXPECT_EQ(hr{objects->TryParse(nullptr, object.put(), &succeeded)}, hr{S_OK}) << "JsonObject.TryParse of null";
    EXPECT_EQ(succeeded, 0) << "JsonObject.TryParse of null";
    // Set back to 1, since the call before left 0 here and would otherwise answer for this one.
    succeeded = 1;
    EXPECT_EQ(hr{values->TryParse(nullptr, value.put(), &succeeded)}, hr{S_OK}) << "JsonValue.TryParse of null";
    EXPECT_EQ(succeeded, 0) << "JsonValue.TryParse of null";
}

// A fast-pass string refers to the caller's buffer and keeps its bookkeeping in the caller's
// header. Both must therefore outlive the reference, which is not released with
// WindowsDeleteString and so is held as a plain HSTRING.
TEST_F(ParseTexts, TextOfAFastPassReferenceParses) {
    static constexpr char16_t kText[] = u"{\"a\":1}";
    HSTRING_HEADER header;
    HSTRING reference = nullptr;
    // The 7 counts the units of {"a":1} without the terminator, which must stand right after them.
    // This is an ASSERT because a failure would leave the reference null, and Parse would then be
    // tested on the empty string instead.
    ASSERT_EQ(hr{WindowsCreateStringReference(comkit::as_wcstr(kText), 7, &header, &reference)}, hr{S_OK});
    com_ptr<abi::IJsonObject> object;
    EXPECT_EQ(hr{objects->Parse(reference, object.put())}, hr{S_OK}) << "a fast-pass reference";
}

// An integer part past the range of a double is refused as soon as it is read, whatever follows
// it: a bad fraction, or an exponent that would bring the number back in range.
TEST_F(ParseTexts, IntegerPartPastTheRangeIsRefusedWhateverFollows) {
    // 1 followed by 400 zeros is 1e400, beyond the largest double of about 1.8e308.
    const std::u16string integer = u"1" + std::u16string(400, u'0');
    expect_parsing("integer part alone", integer, OUT_OF_RANGE, OUT_OF_RANGE);
    // The table refuses 1. as NOT_JSON; here the range is exceeded before the point is reached, so
    // the code is OUT_OF_RANGE.
    expect_parsing("integer part before a bad fraction", integer + u".", OUT_OF_RANGE, OUT_OF_RANGE);
    // As a whole the number is 1e100, which a double could hold, yet the integer part alone
    // settles the refusal. Compare 0.001e310 in the table, whose integer part is 0 and which is
    // accepted.
    expect_parsing("integer part before a negative exponent", u"[" + integer + u"e-300]", OUT_OF_RANGE, OUT_OF_RANGE);
    // The other side of the limit: 17 digits and 292 zeros make 309 digits, which is
    // 1.7976931348623157e308, so length alone is no reason to refuse.
    expect_parsing("largest double in full", u"17976931348623157" + std::u16string(292, u'0'), OK, NOT_JSON);
}

// Nesting: depth counts the open objects and arrays.
std::u16string nested_arrays(std::size_t depth) { return std::u16string(depth, u'[') + std::u16string(depth, u']'); }

// The innermost object is the empty one, so the loop adds only depth - 1 openings: depth 3 gives
// {"a":{"a":{}}}. The depth must be at least 1, because depth - 1 wraps round for 0.
std::u16string nested_objects(std::size_t depth) {
    std::u16string text;
    for (std::size_t level = 1; level < depth; ++level) text += u"{\"a\":";
    text += u"{}";
    text += std::u16string(depth - 1, u'}');
    return text;
}

std::u16string nested_mixed(std::size_t depth) {  // an object at the top, then arrays and objects in turn
    std::u16string open, close;
    for (std::size_t level = 0; level < depth; ++level) {
        const bool object = level % 2 == 0;
        // The innermost object gets no name, since {"a":} lacks a value and would be refused for
        // that and not for its depth. Depth 3 gives {"a":[{}]}, depth 2 gives {"a":[]}.
        open += object ? (level + 1 == depth ? u"{" : u"{\"a\":") : u"[";
        // Closers go in at the front because the last one opened must be closed first: for depth 3
        // the string grows from } to ]} to }]}.
        close.insert(0, object ? u"}" : u"]");
    }
    return open + close;
}

// Owns its text, unlike text_case, because the texts are built at run time and a view would
// outlive the temporary string it was made from.
struct nesting_case {
    const char* row;
    std::u16string text;
    HRESULT as_value;
    HRESULT as_object;
};

// Rows stand on both sides of the limit of 512, for each shape of nesting. The rows of 100000 must
// come back as an ordinary refusal, where a parser that recursed without a limit could exhaust the
// stack. The unclosed brackets would be refused even without a depth limit, with the same code.
const nesting_case kNestings[] = {
    {"arrays 511 deep", nested_arrays(511), OK, NOT_JSON},
    {"arrays 512 deep", nested_arrays(512), OK, NOT_JSON},
    {"arrays 513 deep", nested_arrays(513), NOT_JSON, NOT_JSON},
    {"objects 512 deep", nested_objects(512), OK, OK},
    {"objects 513 deep", nested_objects(513), NOT_JSON, NOT_JSON},
    {"objects and arrays 512 deep", nested_mixed(512), OK, OK},
    {"objects and arrays 513 deep", nested_mixed(513), NOT_JSON, NOT_JSON},
    {"arrays 100000 deep", nested_arrays(100000), NOT_JSON, NOT_JSON},
    {"objects 100000 deep", nested_objects(100000), NOT_JSON, NOT_JSON},
    {"100000 open brackets", std::u16string(100000, u'['), NOT_JSON, NOT_JSON},
};

// A fixture has one parameter type, so these rows need a class apart from ParsedText.
class Nesting : public ParseTexts, public ::testing::WithParamInterface<nesting_case> {};

TEST_P(Nesting, UpTo512IsAcceptedAndDeeperRefused) {
    const nesting_case& c = GetParam();
    expect_parsing(c.row, c.text, c.as_value, c.as_object);
}

INSTANTIATE_TEST_SUITE_P(Json, Nesting, ::testing::ValuesIn(kNestings),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

struct deepest_case {
    const char* row;
    std::u16string text;
};
// 512 is the deepest nesting that kNestings shows to be accepted; if that limit changes, these
// rows must follow it.
const deepest_case kDeepest[] = {
    {"arrays", nested_arrays(512)},
    {"objects", nested_objects(512)},
    {"objects and arrays", nested_mixed(512)},
};

class DeepestAcceptedTree : public ParseTexts, public ::testing::WithParamInterface<deepest_case> {};

// The writer has to cope with every depth the parser accepts, and what it writes must not nest
// deeper than the tree it came from. Only the acceptance of the written text is checked, not its
// content.
TEST_P(DeepestAcceptedTree, WritesAndReadsBack) {
    const std::u16string written = stringify(parse_value(GetParam().text));
    com_ptr<abi::IJsonValue> again;
    // The temporary string lives until the call has returned, so its handle stays valid throughout
    // Parse.
    EXPECT_EQ(hr{values->Parse(text(written).get(), again.put())}, hr{S_OK});
}

INSTANTIATE_TEST_SUITE_P(Json, DeepestAcceptedTree, ::testing::ValuesIn(kDeepest),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

}  // namespace
}  // namespace json_tests
