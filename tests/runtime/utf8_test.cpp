/*
 * Checks MultiByteToWideChar and WideCharToMultiByte for CP_UTF8 in both directions. Two tables
 * feed parameterized tests, and each row is converted once without flags, where ill-formed input
 * turns into U+FFFD, and once in strict mode, where it must fail with
 * ERROR_NO_UNICODE_TRANSLATION. Separate tests cover input measured by its terminating NUL and
 * arguments that are refused. Failures show as a return value of 0 plus the thread's last error,
 * so the last error is reset before the calls whose error is checked.
 */
#include <functional>
#include <string>

#include "case_name.h"
#include "leak_check.h"
#include "windows.h"

namespace {

class Utf8Conversion : public test_support::LeakCheckedTest {};

using test_support::case_name;

struct Decoding {
    const char* row;
    std::string utf8;
    std::u16string utf16;  // without flags
    bool ill_formed;
};
// An incomplete but so far valid sequence becomes one U+FFFD, and a byte that can't continue the
// sequence starts afresh. So E2 82 gives one, while ED A0 80 gives three: A0 may not follow ED,
// and neither A0 nor 80 can start a character. In the literals, a letter after a hex escape must
// not be a hex digit, or it would become part of the escape; x and z are not.
const Decoding kDecodings[] = {
    {"ascii", "abc", u"abc", false},
    {"two bytes", "\xC3\xA9", u"\u00E9", false},
    {"three bytes", "\xE2\x82\xAC", u"\u20AC", false},
    {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600", false},
    {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), false},
    {"lone continuation", "\x80", u"\uFFFD", true},
    {"overlong C0", "\xC0\xAF", u"\uFFFD\uFFFD", true},
    {"overlong E0", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", true},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", true},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", true},
    {"F5 lead", "\xF5\x80", u"\uFFFD\uFFFD", true},
    {"truncated three", "\xE2\x82", u"\uFFFD", true},
    {"truncated four, then a letter", "\xF0\x9F\x98x", u"\uFFFDx", true},
    {"truncated two between letters", "a\xC3z", u"a\uFFFDz", true},
};

// Converts utf8 and hands back the text, with the call's return value and last error in result and
// error. One unit per input byte is room enough: a valid sequence never gives more units than it
// has bytes, and an ill-formed byte gives at most one U+FFFD.
std::u16string decode(const std::string& utf8, DWORD flags, int& result, DWORD& error) {
    std::u16string out(utf8.size() + 1, u'?');
    // A successful call need not touch the last error, so without this an old value could pass for
    // one from this conversion.
    SetLastError(ERROR_SUCCESS);
    result = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                 static_cast<int>(out.size()));
    error = GetLastError();
    // Drops the unused '?' filling; after a failed call, which returns 0, nothing is left of it.
    out.resize(result > 0 ? static_cast<std::size_t>(result) : 0);
    return out;
}

class Utf8Decoding : public Utf8Conversion, public ::testing::WithParamInterface<Decoding> {};

TEST_P(Utf8Decoding, Utf8ToUtf16) {
    {
        const auto& [row, utf8, utf16, illFormed] = GetParam();
        int result = 0;
        DWORD error = 0;
        EXPECT_EQ(decode(utf8, 0, result, error), utf16) << row;
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0),
                  static_cast<int>(utf16.size()))
            << row << ": length query";
        // The strict run is judged by result and error alone, so the returned text is dropped.
        decode(utf8, MB_ERR_INVALID_CHARS, result, error);
        if (illFormed) {
            EXPECT_EQ(result, 0) << row << ": strict";
            EXPECT_EQ(error, ERROR_NO_UNICODE_TRANSLATION) << row << ": strict";
        } else {
            EXPECT_EQ(result, static_cast<int>(utf16.size())) << row << ": strict";
        }
    }
}

// GoogleTest needs names that are unique within the suite and free of spaces and punctuation, so
// two rows must not end up with the same case_name.
INSTANTIATE_TEST_SUITE_P(Runtime, Utf8Decoding, ::testing::ValuesIn(kDecodings),
                         [](const auto& info) { return case_name(info.param.row); });

struct Encoding {
    const char* row;
    std::u16string utf16;
    std::string utf8;  // without flags
    bool ill_formed;
};
// EF BF BD is U+FFFD in UTF-8 and replaces each unpaired surrogate. The reversed pair holds two of
// them, so it gives 6 bytes rather than the 4 of a real pair. A unit after a lone high surrogate
// is kept: D83D and x give 3 + 1 = 4 bytes.
const Encoding kEncodings[] = {
    {"ascii", u"abc", "abc", false},
    {"two bytes", u"\u00E9", "\xC3\xA9", false},
    {"three bytes", u"\u20AC", "\xE2\x82\xAC", false},
    {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80", false},
    {"lone high surrogate", u"\xD83Dx", "\xEF\xBF\xBDx", true},
    {"lone low surrogate", u"\xDE00", "\xEF\xBF\xBD", true},
    {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", true},
};

class Utf16Encoding : public Utf8Conversion, public ::testing::WithParamInterface<Encoding> {};

TEST_P(Utf16Encoding, Utf16ToUtf8) {
    {
        const auto& [row, utf16, utf8, illFormed] = GetParam();
        const int length = static_cast<int>(utf16.size());
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr),
                  static_cast<int>(utf8.size()))
            << row << ": length query";
        // Exactly as large as the length query promised. Input with an explicit length gets no
        // terminator, so no extra byte is needed.
        std::string out(utf8.size(), '?');
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, out.data(), static_cast<int>(out.size()),
                                      nullptr, nullptr),
                  static_cast<int>(utf8.size()))
            << row;
        EXPECT_EQ(out, utf8) << row;
        SetLastError(ERROR_SUCCESS);
        // Overwrites out, which is why the text from the run without flags is compared before this
        // call.
        const int strict = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, out.data(),
                                               static_cast<int>(out.size()), nullptr, nullptr);
        EXPECT_EQ(strict, illFormed ? 0 : static_cast<int>(utf8.size())) << row << ": strict";
        if (illFormed) {
            EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION) << row << ": strict";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runtime, Utf16Encoding, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return case_name(info.param.row); });

// A length of -1 makes the functions measure the input up to its NUL and convert that NUL too. The
// letter h, U+00E9 and the NUL make 3 units in UTF-16 and 1 + 2 + 1 = 4 bytes in UTF-8.
TEST_F(Utf8Conversion, TerminatedInputCountsItsNul) {
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);
    WCHAR wide[3] = {u'?', u'?', u'?'};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, wide, 3), 3);
    // The explicit length brings the NUL into the comparison, and the buffer was filled with '?',
    // so the terminator must have come from the call.
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"h\u00E9\0", 3));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00E9", -1, nullptr, 0, nullptr, nullptr), 4);
    char narrow[4] = {'?', '?', '?', '?'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00E9", -1, narrow, 4, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(narrow, 4), std::string("h\xC3\xA9\0", 4));
}

// Wrapping each call in a std::function lets two functions with different parameters share one
// table.
struct Refusal {
    const char* row;
    std::function<int()> call;
    DWORD error;
};

TEST_F(Utf8Conversion, RefusedArguments) {
    // The lambdas capture these buffers by reference and run in the loop below. Two units are too
    // few for "abc", and the one byte offered for U+00E9 is half of what it needs.
    WCHAR wide[2];
    char narrow[2];
    const Refusal rows[] = {
        {"too small, to UTF-16", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 2); },
         ERROR_INSUFFICIENT_BUFFER},
        {"too small, to UTF-8",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", 1, narrow, 1, nullptr, nullptr); },
         ERROR_INSUFFICIENT_BUFFER},
        {"empty input", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 2); }, ERROR_INVALID_PARAMETER},
        {"empty wide input", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 0, narrow, 2, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"null input", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 2); }, ERROR_INVALID_PARAMETER},
        {"other code page", [&] { return MultiByteToWideChar(1252, 0, "abc", 3, wide, 2); }, ERROR_INVALID_PARAMETER},
        {"other code page, wide", [&] { return WideCharToMultiByte(1252, 0, u"a", 1, narrow, 2, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"default char with UTF-8", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 2, "?", nullptr); },
         ERROR_INVALID_PARAMETER},
    };
    for (const auto& [row, call, error] : rows) {
        // Several neighbouring rows expect the same error, so a value left over from the row
        // before could otherwise satisfy the check.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(call(), 0) << row;
        EXPECT_EQ(GetLastError(), error) << row;
    }
}

}  // namespace
