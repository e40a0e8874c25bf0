// The service's JSON reader on strings: every unit decoded as the text says wherever an escape
// stands (a string's plain runs are read many units at a time), several strings of one text
// each whole, and every unit that a string may not hold refused where it stands; what the writer
// writes of any string reads back unit for unit.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json_text.h"
#include "leak_check.h"

namespace {

using namespace std::literals;
using sysprops::json::parse;
using sysprops::json::parse_error;
using sysprops::json::value;

class ServiceJson : public test_support::LeakCheckedTest {};

// The string that `text`, one JSON string value, decodes to; fails the test when it is none.
std::u16string string_of(const std::u16string& text) {
    const std::optional<value> parsed = parse(text);
    if (!parsed || parsed->type != value::kind::string) {
        ADD_FAILURE() << "not read as one string";
        return {};
    }
    return parsed->string;
}

struct Escape {
    std::u16string_view text;     // as JSON writes it
    std::u16string_view decoded;  // the units it stands for
};

const Escape kEscapes[] = {
    {u"\\\"", u"\""},       {u"\\\\", u"\\"},      {u"\\/", u"/"},          {u"\\n", u"\n"},
    {u"\\t", u"\t"},        {u"\\u0000", u"\0"sv}, {u"\\u00e9", u"\u00e9"}, {u"\\uD83D\\uDE00", u"\U0001F600"},
    {u"\xD800", u"\xD800"},  // an unpaired surrogate unescaped is kept as it is
    {u"\u20AC", u"\u20AC"},
};

TEST_F(ServiceJson, AnEscapeAnywhereInAStringDecodesAndTheUnitsAroundItStay) {
    // Runs around the escape of every length up to past two vectors of units, so that the
    // escape falls at each place of a vector and at its edges.
    for (const Escape& e : kEscapes) {
        for (std::size_t before = 0; before <= 20; ++before) {
            for (std::size_t after : {0u, 1u, 7u, 8u, 9u, 17u}) {
                const std::u16string head(before, u'a'), tail(after, u'z');
                const std::u16string text = u"\"" + head + std::u16string(e.text) + tail + u"\"";
                EXPECT_EQ(string_of(text), head + std::u16string(e.decoded) + tail)
                    << "escape " << e.text.size() << " units long after " << before << " units, " << after
                    << " after it";
            }
        }
    }
}

TEST_F(ServiceJson, AWrittenStringReadsBackUnitForUnitWhereverItsEscapeStands) {
    // The writer copies a string's plain runs whole: every unit that needs an escape, at each
    // place of a run, must still be escaped, and every other unit kept as it is.
    const std::u16string needs_escape = u"\"\\\n\t\b\f\r\x01\x1F"s + u'\0';
    for (const char16_t unit : needs_escape + u"\xD800\u20AC/") {
        for (std::size_t before : {0u, 1u, 8u, 17u}) {
            for (std::size_t after : {0u, 1u, 9u}) {
                const std::u16string text = std::u16string(before, u'a') + unit + std::u16string(after, u'z');
                sysprops::json::writer w;
                w.string(text);
                EXPECT_EQ(string_of(std::move(w).take()), text) << "unit " << static_cast<unsigned>(unit) << " after "
                                                                << before << " units, " << after << " after it";
            }
        }
    }
}

TEST_F(ServiceJson, AnEmptyObjectReadsAsAnyOtherObject) {
    for (const std::u16string text : {u"{}", u" {}", u"{ }", u"{}\n"}) {
        const std::optional<value> parsed = parse(text);
        ASSERT_TRUE(parsed && parsed->is_object()) << text.size();
        EXPECT_TRUE(parsed->names.empty() && parsed->members.empty());
        EXPECT_EQ(parsed->begin, text.find(u'{'));
        EXPECT_EQ(parsed->end, text.find(u'}') + 1);
    }
    EXPECT_FALSE(parse(u"{}}")) << "text after the value";
}

TEST_F(ServiceJson, EveryStringOfATextIsWholeAndOnlyItsOwn) {
    const std::u16string long_run(100000, u'x');
    const std::u16string text =
        u"{\"first\":\"a\\nb\",\"" + long_run + u"\":[\"\",\"q\\\"r\",\"" + long_run + u"\\t\"],\"last\":\"z\"}";
    const std::optional<value> parsed = parse(text);
    ASSERT_TRUE(parsed && parsed->is_object());
    ASSERT_EQ(parsed->names.size(), 3u);
    EXPECT_EQ(parsed->names[0], u"first");
    EXPECT_EQ(parsed->members[0].string, u"a\nb");
    EXPECT_EQ(parsed->names[1], long_run);
    const value& list = parsed->members[1];
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0].string, u"");
    EXPECT_EQ(list.items[1].string, u"q\"r");
    EXPECT_EQ(list.items[2].string, long_run + u"\t");
    EXPECT_EQ(parsed->names[2], u"last");
    EXPECT_EQ(parsed->members[2].string, u"z");
    EXPECT_EQ(list.items[2].begin, text.find(u"\"" + long_run + u"\\t")) << "a value still knows where its text lies";
}

TEST_F(ServiceJson, AUnitAStringMayNotHoldIsRefusedWhereItStands) {
    struct Refused {
        const char* what;
        std::u16string text;
        std::size_t offset;
    };
    const std::u16string run(19, u'a');
    const Refused cases[] = {
        {"a control unit", u"\"" + run + u"\x01" + run + u"\"", 20},
        {"a line break", u"\"" + run + u"\n\"", 20},
        {"a NUL", u"\"" + run + u"\0\""s, 20},
        {"no closing quote", u"\"" + run, 20},
        {"an unknown escape", u"\"" + run + u"\\x\"", 20},
        {"a leading surrogate escaped alone", u"\"" + run + u"\\uD800\"", 20},
    };
    for (const Refused& c : cases) {
        parse_error error;
        EXPECT_FALSE(parse(c.text, &error)) << c.what;
        EXPECT_EQ(error.offset, c.offset) << c.what;
    }
}

}  // namespace
