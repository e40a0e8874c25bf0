// The profile's text: what is refused at load and how the message points at the fault, and that
// a save writes back what it read, members the service does not read included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "leak_check.h"
#include "profile_format.h"
#include "wtf8.h"

namespace service_test {
namespace {

using ProfileFormat = test_support::LeakCheckedTest;

// For text that is known to decode: the result is dereferenced unchecked and bad_at is ignored, so
// the rows with malformed bytes go to decode_profile instead.
std::u16string text_of(std::string_view utf8) {
    std::size_t bad_at = 0;
    return *sysprops::from_file_text(utf8, bad_at);
}

// A valid profile with `member` (a line of text) added before the closing brace.
std::string profile_with(const std::string& member) {
    return "{\n"
           "  \"sMode\": 1,\n"
           "  \"registrationState\": 2,\n"
           "  \"startingPoint\": 1,\n"
           "  \"sleepState\": 0,\n"
           "  \"version\": \"1.0\",\n"
           "  \"hasBeenInSMode\": true,\n"
           "  \"copied\": false,\n"
           "  \"launched\": false" +
           (member.empty() ? "" : ",\n  " + member) + "\n}\n";
}

// Gives the message of the refusal, or a text that none of the expected messages matches, so that
// a row accepted by mistake fails and shows why. An exception of another type passes through and
// fails the test.
std::string refusal(const std::string& text) {
    try {
        sysprops::parse_profile(text_of(text));
    } catch (const sysprops::profile_error& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST_F(ProfileFormat, RefusalsNameTheLineAndTheKey) {
    struct bad {
        const char* row;
        std::string text;
        const char* message;
    };
    const bad rows[] = {
        {"no JSON", "{\n  \"sMode\": 1,\n  oops\n}", "line 3: not JSON: Missing a name for object member."},
        {"not an object", "\n[1, 2]", "line 2: the profile is an array, not an object"},
        {"a required key missing", "{\"sMode\": 1}", "no \"registrationState\" (a number) in the profile"},
        {"a key twice", profile_with("\"sMode\": 1"), "line 10: \"sMode\" appears a second time (first on line 2)"},
        {"a number of the wrong kind", "{\n  \"sMode\": \"1\"}", "line 2: \"sMode\" is a string, not a number"},
        {"a boolean of the wrong kind",
         "{\n\"sMode\": 1, \"registrationState\": 2, \"startingPoint\": 1, \"sleepState\": 0,\n"
         "\"version\": \"1\", \"hasBeenInSMode\": 1, \"copied\": false, \"launched\": false}",
         "line 3: \"hasBeenInSMode\" is a number, not true or false"},
        {"a string of the wrong kind", profile_with("\"installedPackages\": [\"A\",\n    7]"),
         "line 11: \"installedPackages\" item 2 is a number, not a string"},
        {"a list that is no array", profile_with("\"setKeys\": {}"), "line 10: \"setKeys\" is an object, not an array"},
        {"an event that is no object", profile_with("\"catalogEvents\": [3]"),
         "line 10: \"catalogEvents\" item 1 is a number, not an object"},
        {"an event without a path",
         profile_with("\"catalogEvents\": [\n    {\"catalogEvent\": 1, \"catalogAction\": 2,\n"
                      "     \"packageFamilyName\": \"A\", \"arguments\": \"\"}]"),
         "line 11: \"catalogEvents\" item 1 has no \"path\" (a string)"},
        {"an event member of the wrong kind",
         profile_with("\"catalogEvents\": [{\"catalogEvent\": 1, \"catalogAction\": 2, \"packageFamilyName\": \"A\",\n"
                      "    \"path\": 5, \"arguments\": \"\"}]"),
         "line 11: \"catalogEvents\" item 1: \"path\" is a number, not a string"},
        {"nested too deep", profile_with("\"deep\": " + std::string(70, '[') + std::string(70, ']')),
         "line 10: not JSON: nested deeper than 64 levels"},
        {"text after the object", profile_with("") + "{}",
         "line 11: not JSON: The document root must not be followed by other values."},
        {"a number beyond a double", "{\n  \"sMode\": 1,\n  \"registrationState\": 21e308}",
         "line 3: not JSON: Number too big to be stored in double."},
        {"a number beyond a double, in a list", profile_with("\"x-list\": [1, -2e308]"),
         "line 10: not JSON: Number too big to be stored in double."},
    };
    for (const bad& row : rows) {
        EXPECT_NE(refusal(row.text).find(row.message), std::string::npos) << row.row << ": " << refusal(row.text);
    }
}

TEST_F(ProfileFormat, BytesThatAreNotUtf8AreRefusedWhereTheyStand) {
    struct bytes {
        const char* row;
        std::string text;
        const char* message;  // empty: accepted
    };
    const bytes rows[] = {
        {"Latin-1", "{\n  \"v\": \"caf\xE9\"}", "line 2, byte 12: 0xE9"},
        {"a lone continuation byte", "\x80", "line 1, byte 1: 0x80"},
        {"an overlong slash", "\"\xC0\xAF\"", "line 1, byte 2: 0xC0"},
        {"an overlong three-byte form", "\xE0\x80\xAF", "line 1, byte 1: 0xE0"},
        {"past the last code point", "\xF4\x90\x80\x80", "line 1, byte 1: 0xF4"},
        {"cut short at the end", "ok\xE2\x82", "line 1, byte 3: 0xE2"},
        {"a surrogate in its three-byte form, as the service saves one", "\xED\xA0\x80", ""},
        {"every length of character", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", ""},
    };
    for (const bytes& row : rows) {
        std::string message;
        try {
            sysprops::decode_profile(row.text);
        } catch (const sysprops::profile_error& e) {
            message = e.what();
        }
        // Accepted rows need a branch of their own: a search for an empty text succeeds in every
        // message and would let a refusal pass.
        if (*row.message == '\0') {
            EXPECT_EQ(message, "") << row.row;
        } else {
            EXPECT_NE(message.find(row.message), std::string::npos) << row.row << ": " << message;
        }
    }
}

TEST_F(ProfileFormat, ASaveWritesBackWhatItRead) {
    struct kept {
        const char* row;
        std::string text;
    };
    // Each text is already laid out as a save writes it, with two spaces a level, one list item a
    // line and [] for an empty list. Each also holds all five lists, since a save adds one that is
    // missing and the comparison would fail. Unknown members keep their spelling: 2.50 its zero,
    // the escaped letter its escape, x-object its single line.
    const kept rows[] = {
        {"the sample's shape",
         "{\n  \"sMode\": 1,\n  \"registrationState\": 2,\n  \"startingPoint\": 1,\n  \"sleepState\": 0,\n"
         "  \"version\": \"10.0\",\n  \"hasBeenInSMode\": true,\n  \"copied\": false,\n  \"launched\": false,\n"
         "  \"installedPackages\": [\n    \"A\",\n    \"B\"\n  ],\n  \"skippedKeys\": [],\n  \"setKeys\": [],\n"
         "  \"launchParameters\": [],\n  \"catalogEvents\": [\n    {\n      \"catalogEvent\": 1,\n"
         "      \"catalogAction\": 2,\n      \"packageFamilyName\": \"A\",\n      \"path\": \"/a\",\n"
         "      \"arguments\": \"\"\n    }\n  ]\n}\n"},
        {"a comment first and members in another order",
         "{\n  \"_comment\": \"kept\",\n  \"launched\": false,\n  \"sMode\": 1,\n  \"registrationState\": 2,\n"
         "  \"startingPoint\": 1,\n  \"sleepState\": 0,\n  \"version\": \"10.0\",\n  \"hasBeenInSMode\": true,\n"
         "  \"copied\": false,\n  \"installedPackages\": [],\n  \"skippedKeys\": [],\n  \"setKeys\": [],\n"
         "  \"launchParameters\": [],\n  \"catalogEvents\": []\n}\n"},
        {"unknown members of every kind, written as they were",
         "{\n  \"sMode\": 1,\n  \"x-number\": 2.50,\n  \"x-big\": 123456789012345678901234567890,\n"
         "  \"x-object\": {\"a\": [1, {\"b\": null}]},\n  \"registrationState\": 2,\n  \"startingPoint\": 1,\n"
         "  \"sleepState\": 0,\n  \"version\": \"10.0\",\n  \"hasBeenInSMode\": true,\n  \"copied\": false,\n"
         "  \"launched\": false,\n  \"x-text\": \"\\u00e9\\n\",\n  \"installedPackages\": [],\n  \"skippedKeys\": [],\n"
         "  \"setKeys\": [],\n  \"launchParameters\": [],\n  \"catalogEvents\": [\n    {\n      \"note\": true,\n"
         "      \"catalogEvent\": 1,\n      \"catalogAction\": 2,\n      \"packageFamilyName\": \"A\",\n"
         "      \"path\": \"/a\",\n      \"arguments\": \"\"\n    }\n  ]\n}\n"},
    };
    for (const kept& row : rows) {
        const std::u16string text = text_of(row.text);
        EXPECT_EQ(sysprops::to_file_text(sysprops::format_profile(sysprops::parse_profile(text))), row.text) << row.row;
    }
}

TEST_F(ProfileFormat, NumbersReadExactlyAndASaveKeepsThem) {
    // Hard cases for rounding: the smallest normal and subnormal doubles, the largest finite one,
    // and 9007199254740993, which is 2^53 + 1, lies halfway between two doubles and reads as
    // 9007199254740992. The last belongs to the double just above the one for 0.3.
    const char* numbers[] = {
        "0.1",
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",
        "1.7976931348623157e308",
        "9007199254740993",
        "14444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444",
        "0.30000000000000004441",
    };
    for (const char* number : numbers) {
        const std::string one = "\"startingPoint\": 1";
        std::string text = profile_with("");
        // startingPoint is a key that the service reads, so the number becomes a value in the
        // state, where an unknown member would only be carried along as text.
        text.replace(text.find(one), one.size(), "\"startingPoint\": " + std::string(number));
        const sysprops::device_state read = sysprops::parse_profile(text_of(text));
        EXPECT_EQ(read.starting_point, std::strtod(number, nullptr)) << number << " is read as the nearest double";
        const std::u16string saved = sysprops::format_profile(read);
        EXPECT_EQ(sysprops::parse_profile(saved).starting_point, read.starting_point) << number << " after a save";
        // Saving what was saved must give the same text, or the file would drift with each change.
        EXPECT_EQ(sysprops::format_profile(sysprops::parse_profile(saved)), saved) << number << " saved twice";
    }
}

TEST_F(ProfileFormat, ListsLeftOutAreAddedAtTheEndAndUnknownKeysAreNoted) {
    std::vector<std::string> notes;
    const sysprops::device_state state =
        sysprops::parse_profile(text_of(profile_with("\"_comment\": 1,\n  \"instaledPackages\": []")), &notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "line 11: \"instaledPackages\" is no key that the service reads; it is kept as it is");
    const std::string saved = sysprops::to_file_text(sysprops::format_profile(state));
    // The misspelt list is not taken for the real one, which is added empty after the unknown
    // members.
    EXPECT_NE(saved.find("\"_comment\": 1,\n  \"instaledPackages\": [],\n  \"installedPackages\": []"),
              std::string::npos)
        << saved;
}

}  // namespace
}  // namespace service_test
