/*
 * Pins down the string handle calls: heap strings, references over the caller's text, preallocated
 * buffers, comparison and BSTRs. Results mostly go straight into an owning hstring, so a string is
 * released at the end of its scope or loop round. The process-wide count of live strings then
 * shows whether a call allocated, shared or freed, which makes an exact count depend on earlier
 * strings being gone. Output variables often start at an impossible value, so that a call which
 * writes nothing is noticed.
 */
#include <atomic>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "comkit/hstring.h"
#include "leak_check.h"
#include "platform_testing.h"
#include "winstring.h"

namespace {

using comkit::hstring;

class StringHandles : public test_support::LeakCheckedTest {};

// One input with its expected embedded-NUL answer; row labels the failure message.
struct Text {
    const char* row;
    std::u16string text;
    bool embedded_null;
};
// Texts with NULs inside are built with an explicit count, since a plain literal would end at the
// first NUL: u"a\0b" alone would give one unit, not three. The surrogate pair is one character but
// counts as two units.
const Text kTexts[] = {
    {"one unit", u"x", false},
    {"ascii", u"hello", false},
    {"surrogate pair", u"\U0001F600", false},
    {"embedded NUL", std::u16string(u"a\0b", 3), true},
    {"only NULs", std::u16string(2, u'\0'), true},
};

TEST_F(StringHandles, HeapStringsKeepEveryUnitAndEndInNul) {
    for (const auto& [row, text, embedded] : kTexts) {
        HSTRING string = nullptr;
        ASSERT_EQ(WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &string), S_OK) << row;
        // Takes over the one reference that the create call gave. It is released at the end of the
        // round, which is why the live count can be exactly 1 for every row.
        const hstring owned = hstring::attach(string);
        UINT32 length = 99;
        const WCHAR* buffer = WindowsGetStringRawBuffer(string, &length);
        EXPECT_EQ(length, text.size()) << row;
        EXPECT_EQ(WindowsGetStringLen(string), text.size()) << row;
        EXPECT_EQ(std::u16string(buffer, length), text) << row;
        EXPECT_EQ(buffer[length], u'\0') << row;
        EXPECT_NE(buffer, text.data()) << row << ": a heap string copies";
        EXPECT_FALSE(WindowsIsStringEmpty(string)) << row;
        // 2 is neither TRUE nor FALSE, so an answer left unwritten fails for either expectation.
        BOOL hasNull = 2;
        EXPECT_EQ(WindowsStringHasEmbeddedNull(string, &hasNull), S_OK) << row;
        EXPECT_EQ(hasNull, embedded ? TRUE : FALSE) << row;
        EXPECT_EQ(PlatformTest_LiveStrings(), 1) << row;
    }
}

TEST_F(StringHandles, NullIsTheEmptyString) {
    UINT32 length = 99;
    const WCHAR* buffer = WindowsGetStringRawBuffer(nullptr, &length);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(WindowsGetStringLen(nullptr), 0u);
    EXPECT_TRUE(WindowsIsStringEmpty(nullptr));
    BOOL hasNull = 2;
    EXPECT_EQ(WindowsStringHasEmbeddedNull(nullptr, &hasNull), S_OK);
    EXPECT_EQ(hasNull, FALSE);
    EXPECT_EQ(WindowsDeleteString(nullptr), S_OK);
    // A non-null start proves that the duplicate call itself writes null for the empty string.
    HSTRING copy = reinterpret_cast<HSTRING>(1);
    EXPECT_EQ(WindowsDuplicateString(nullptr, &copy), S_OK);
    EXPECT_EQ(copy, nullptr);
}

TEST_F(StringHandles, CreationArguments) {
    HSTRING string = reinterpret_cast<HSTRING>(1);
    EXPECT_EQ(WindowsCreateString(u"abc", 0, &string), S_OK) << "length 0";
    EXPECT_EQ(string, nullptr) << "length 0 gives null";
    EXPECT_EQ(WindowsCreateString(nullptr, 0, &string), S_OK) << "null source, length 0";
    EXPECT_EQ(string, nullptr) << "null source, length 0";
    // The calls above left null here, so the slot is made non-null again; otherwise the check that
    // a failure clears it would prove nothing.
    string = reinterpret_cast<HSTRING>(1);
    EXPECT_EQ(WindowsCreateString(nullptr, 3, &string), E_POINTER) << "null source, length 3";
    EXPECT_EQ(string, nullptr) << "the result slot is cleared first";
    EXPECT_EQ(WindowsCreateString(u"abc", 3, nullptr), E_POINTER) << "null result";
    EXPECT_EQ(PlatformTest_LiveStrings(), 0);
}

TEST_F(StringHandles, ReferencesLiveInTheCallersHeaderAndNeedATerminatingNul) {
    // Seven units: six letters and the NUL at [6]. Length 6 finds the NUL and is accepted, while
    // length 3 finds u'd' at [3] and is refused.
    const char16_t text[] = u"abcdef";
    // The handle points at this header and the text is not copied, so both must outlive every use
    // of the reference.
    HSTRING_HEADER header{};
    HSTRING reference = nullptr;
    ASSERT_EQ(WindowsCreateStringReference(comkit::as_wcstr(text), 6, &header, &reference), S_OK);
    EXPECT_EQ(static_cast<void*>(reference), static_cast<void*>(&header)) << "the handle is the header";
    UINT32 length = 0;
    EXPECT_EQ(WindowsGetStringRawBuffer(reference, &length), comkit::as_wcstr(text)) << "no copy";
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(PlatformTest_LiveStrings(), 0) << "a reference is no heap string";
    EXPECT_EQ(WindowsDeleteString(reference), S_OK) << "deleting a reference does nothing";
    EXPECT_EQ(WindowsGetStringLen(reference), 6u) << "still readable after delete";

    // The same header is passed again from here on, so the first reference is not read after this
    // point.
    HSTRING other = reinterpret_cast<HSTRING>(1);
    EXPECT_EQ(WindowsCreateStringReference(comkit::as_wcstr(text), 3, &header, &other), E_INVALIDARG)
        << "no NUL at [3]";
    EXPECT_EQ(other, nullptr) << "cleared on failure";
    EXPECT_EQ(WindowsCreateStringReference(comkit::as_wcstr(text), 0, &header, &other), S_OK) << "length 0";
    EXPECT_EQ(other, nullptr) << "length 0 gives null";
    EXPECT_EQ(WindowsCreateStringReference(nullptr, 2, &header, &other), E_POINTER) << "null text";
    EXPECT_EQ(WindowsCreateStringReference(comkit::as_wcstr(text), 6, nullptr, &other), E_INVALIDARG) << "null header";
}

TEST_F(StringHandles, DuplicatingAReferenceMakesAHeapCopy) {
    const char16_t text[] = u"fast";
    HSTRING_HEADER header{};
    HSTRING reference = nullptr;
    ASSERT_EQ(WindowsCreateStringReference(comkit::as_wcstr(text), 4, &header, &reference), S_OK);
    HSTRING copy = nullptr;
    ASSERT_EQ(WindowsDuplicateString(reference, &copy), S_OK);
    // The duplicate is a heap string with a reference of its own, so it needs an owner, unlike the
    // reference it was made from.
    const hstring owned = hstring::attach(copy);
    EXPECT_NE(copy, reference);
    EXPECT_NE(WindowsGetStringRawBuffer(copy, nullptr), comkit::as_wcstr(text)) << "the copy owns its text";
    EXPECT_EQ(owned.view(), u"fast");
    EXPECT_EQ(PlatformTest_LiveStrings(), 1);
}

TEST_F(StringHandles, DuplicatingAHeapStringSharesIt) {
    hstring original(u"shared");
    HSTRING copy = nullptr;
    ASSERT_EQ(WindowsDuplicateString(original.get(), &copy), S_OK);
    EXPECT_EQ(copy, original.get()) << "same handle, one more reference";
    EXPECT_EQ(PlatformTest_LiveStrings(), 1);
    // Gives back only the reference that the duplicate added. The string had two, so the original
    // still reads and the live count stays at 1 until the reset.
    EXPECT_EQ(WindowsDeleteString(copy), S_OK);
    EXPECT_EQ(original.view(), u"shared") << "one reference remains";
    EXPECT_EQ(PlatformTest_LiveStrings(), 1);
    original.reset();
    EXPECT_EQ(PlatformTest_LiveStrings(), 0) << "the last reference frees it";
}

TEST_F(StringHandles, APreallocatedBufferBecomesTheStringWithoutACopy) {
    for (const auto& [row, text, embedded] : kTexts) {
        WCHAR* units = nullptr;
        HSTRING_BUFFER buffer = nullptr;
        ASSERT_EQ(WindowsPreallocateStringBuffer(static_cast<UINT32>(text.size()), &units, &buffer), S_OK) << row;
        ASSERT_NE(buffer, nullptr) << row;
        EXPECT_EQ(units[text.size()], u'\0') << row << ": the NUL is in place";
        EXPECT_EQ(PlatformTest_LiveStrings(), 1) << row << ": a buffer counts as a string";
        // Copies exactly the text and leaves the NUL at units[size] alone, because promotion
        // refuses a buffer whose NUL was overwritten.
        std::memcpy(units, text.data(), text.size() * sizeof(WCHAR));
        HSTRING string = nullptr;
        ASSERT_EQ(WindowsPromoteStringBuffer(buffer, &string), S_OK) << row;
        // Promotion moves ownership from the buffer to the string, so from here the string is
        // released and the buffer handle must not be deleted as well.
        const hstring owned = hstring::attach(string);
        UINT32 length = 0;
        EXPECT_EQ(WindowsGetStringRawBuffer(string, &length), units) << row << ": the string is the buffer";
        EXPECT_EQ(owned.view(), text) << row;
        HSTRING copy = nullptr;
        ASSERT_EQ(WindowsDuplicateString(string, &copy), S_OK) << row;
        EXPECT_EQ(copy, string) << row << ": a promoted buffer is a heap string";
        EXPECT_EQ(WindowsDeleteString(copy), S_OK) << row;
        // The casts pass a live string off as a buffer. Both calls must refuse it without
        // releasing it, since the owner above still holds its reference.
        EXPECT_EQ(WindowsDeleteStringBuffer(reinterpret_cast<HSTRING_BUFFER>(string)), E_INVALIDARG)
            << row << ": once promoted it is no buffer";
        HSTRING again = nullptr;
        EXPECT_EQ(WindowsPromoteStringBuffer(reinterpret_cast<HSTRING_BUFFER>(string), &again), E_INVALIDARG) << row;
        EXPECT_EQ(again, nullptr) << row;
    }
}

TEST_F(StringHandles, PreallocationArgumentsAndRefusals) {
    WCHAR* units = reinterpret_cast<WCHAR*>(1);
    HSTRING_BUFFER buffer = reinterpret_cast<HSTRING_BUFFER>(1);
    EXPECT_EQ(WindowsPreallocateStringBuffer(3, nullptr, &buffer), E_POINTER);
    EXPECT_EQ(WindowsPreallocateStringBuffer(3, &units, nullptr), E_POINTER);

    // Zero units is a success with two different results: a null buffer handle, but a usable
    // pointer to a NUL, so a caller may write its terminator without a special case.
    ASSERT_EQ(WindowsPreallocateStringBuffer(0, &units, &buffer), S_OK) << "no units";
    EXPECT_EQ(buffer, nullptr) << "no units make no buffer";
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units[0], u'\0');
    HSTRING string = reinterpret_cast<HSTRING>(1);
    EXPECT_EQ(WindowsPromoteStringBuffer(nullptr, &string), S_OK) << "a null buffer is the empty string";
    EXPECT_EQ(string, nullptr);
    EXPECT_EQ(WindowsDeleteStringBuffer(nullptr), S_OK);
    EXPECT_EQ(WindowsPromoteStringBuffer(nullptr, nullptr), E_POINTER);

    // At two bytes a unit this asks for 8,589,934,590 bytes before the NUL. The units pointer is
    // still set from the zero-length call, so finding null below shows that the failure cleared
    // it.
    EXPECT_EQ(WindowsPreallocateStringBuffer(0xFFFFFFFFu, &units, &buffer), MEM_E_INVALID_SIZE) << "too large";
    EXPECT_EQ(units, nullptr) << "cleared on failure";
    EXPECT_EQ(buffer, nullptr) << "cleared on failure";

    ASSERT_EQ(WindowsPreallocateStringBuffer(2, &units, &buffer), S_OK);
    units[0] = u'a';
    units[1] = u'b';
    // Index 2 is the terminator's slot in a buffer of two units, so the write stays inside the
    // block but breaks what promotion checks.
    units[2] = u'c';  // over the NUL
    string = reinterpret_cast<HSTRING>(1);
    EXPECT_EQ(WindowsPromoteStringBuffer(buffer, &string), E_INVALIDARG) << "the NUL was overwritten";
    EXPECT_EQ(string, nullptr);
    EXPECT_EQ(PlatformTest_LiveStrings(), 1) << "a refused buffer stays the caller's";
    // A refused promotion does not consume the buffer; without this delete it would stay live.
    EXPECT_EQ(WindowsDeleteStringBuffer(buffer), S_OK);
    EXPECT_EQ(PlatformTest_LiveStrings(), 0);

    // Arms the first string creation from here to fail. The buffer variable still holds the handle
    // deleted above, so null afterwards shows that the failed call overwrote it.
    PlatformTest_FailNthCall(PlatformFault_StringCreate, 1, E_OUTOFMEMORY);
    EXPECT_EQ(WindowsPreallocateStringBuffer(4, &units, &buffer), E_OUTOFMEMORY) << "an injected failure";
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(PlatformTest_LiveStrings(), 0);
}

// Writers of empty strings, such as Stringify of nothing on many threads, each write the NUL of
// the buffer they are handed: no two may be handed the same memory.
TEST_F(StringHandles, EmptyPreallocationsOnManyThreadsShareNoMemory) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&wrong] {
            for (int i = 0; i < 1000; ++i) {
                WCHAR* units = nullptr;
                HSTRING_BUFFER buffer = reinterpret_cast<HSTRING_BUFFER>(1);
                HSTRING string = reinterpret_cast<HSTRING>(1);
                // All three must hold: success, a place to write, and no buffer handle. The order
                // of tests below then skips the promotion when nothing was handed out.
                const bool handed = WindowsPreallocateStringBuffer(0, &units, &buffer) == S_OK && units && !buffer;
                // Writing is the point of the test: if two threads were handed the same unit,
                // these unsynchronised writes would be a data race.
                if (handed) units[0] = u'\0';
                if (!handed || WindowsPromoteStringBuffer(buffer, &string) != S_OK || string) ++wrong;
            }
        });
    }
    // The threads hold a reference to the counter, so they must end before it is read or goes out
    // of scope.
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(wrong.load(), 0) << "preallocations of no units that did not give the empty string";
    EXPECT_EQ(PlatformTest_LiveStrings(), 0);
}

// A thread's next large string may take the memory of the one it freed last: each still holds
// its own units and NUL whatever came before, by copy or written in place, on threads that come
// and go; an allocation fault still fails it; and nothing is left when the threads end.
TEST_F(StringHandles, LargeStringsMadeOneAfterAnotherEachHoldTheirOwnUnits) {
    // Fills the text with one unit and marks every 997th with another, so shifted or leftover
    // contents show. With u'a', index 0 gets u'b', and index 997 gets u'e', as 997 % 7 is 3. A
    // mark never equals the fill, being 1 to 7 above it.
    const auto units_of = [](std::size_t length, char16_t first) {
        std::u16string text(length, first);
        for (std::size_t at = 0; at < length; at += 997) text[at] = static_cast<char16_t>(first + 1 + at % 7);
        return text;
    };
    const auto make_all = [&](char16_t seed) {
        int wrong = 0;
        // The lengths go both down and up, so a string may follow one that was larger, such as
        // 600,000 units after 1,000,000, or smaller, such as 8,000,000 after 70,000.
        const std::size_t lengths[] = {1'000'000, 600'000, 1'000'000, 400'000, 70'000, 8'000'000, 3'000'000};
        for (std::size_t i = 0; i < std::size(lengths); ++i) {
            const std::u16string text = units_of(lengths[i], static_cast<char16_t>(seed + i));
            HSTRING string = nullptr;
            // Even positions create by copy and odd ones write in place, so the two ways alternate
            // and each can follow memory left by the other.
            if (i % 2 == 0) {
                if (WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &string) != S_OK) ++wrong;
            } else {
                WCHAR* units = nullptr;
                HSTRING_BUFFER buffer = nullptr;
                if (WindowsPreallocateStringBuffer(static_cast<UINT32>(text.size()), &units, &buffer) != S_OK ||
                    units[text.size()] != u'\0') {
                    ++wrong;
                    continue;
                }
                std::memcpy(units, text.data(), text.size() * sizeof(WCHAR));
                if (WindowsPromoteStringBuffer(buffer, &string) != S_OK) ++wrong;
            }
            // Released at the end of each round, before the next string is made; holding the
            // strings longer would leave no freed block to take over.
            const hstring owned = hstring::attach(string);
            UINT32 length = 0;
            const WCHAR* read = WindowsGetStringRawBuffer(string, &length);
            // The length is compared first, so the text and NUL are read only when it is right. A
            // failed create leaves a null handle, which reads as length 0 and is counted here
            // again; only zero or non-zero matters to the caller.
            if (length != text.size() || std::u16string_view(read, length) != text || read[length] != u'\0') ++wrong;
        }
        return wrong;
    };
    EXPECT_EQ(make_all(u'a'), 0) << "on this thread";
    std::atomic<int> wrong{0};
    std::vector<std::thread> makers;
    // t is captured by value because the loop changes it while threads run. Seeds 8 apart keep the
    // fills of different threads distinct, as each thread uses only its seed plus 0 to 6.
    for (int t = 0; t < 4; ++t) makers.emplace_back([&, t] { wrong += make_all(static_cast<char16_t>(u'k' + 8 * t)); });
    for (std::thread& maker : makers) maker.join();
    EXPECT_EQ(wrong.load(), 0) << "on threads that came and went";

    const std::u16string large(1'000'000, u'z');
    HSTRING string = nullptr;
    ASSERT_EQ(WindowsCreateString(large.data(), static_cast<UINT32>(large.size()), &string), S_OK);
    WindowsDeleteString(string);  // its memory is kept for the next
    // Armed after the delete, so the next create is the first to meet it. The fault carries
    // E_FAIL, yet the create must report E_OUTOFMEMORY.
    PlatformTest_FailNthCall(PlatformFault_Allocation, 1, E_FAIL);
    string = reinterpret_cast<HSTRING>(1);
    EXPECT_EQ(WindowsCreateString(large.data(), static_cast<UINT32>(large.size()), &string), E_OUTOFMEMORY)
        << "a kept block honours the allocation fault";
    EXPECT_EQ(string, nullptr);
    PlatformTest_ClearFaults();
    EXPECT_EQ(PlatformTest_LiveStrings(), 0);
}

// The expected result is exactly -1, 0 or 1, not just a sign, so the swapped call can be checked
// by negating it.
struct Comparison {
    const char* row;
    std::u16string left, right;
    INT32 expected;
};
// In the last row the left text has three units and the right one. They agree at [0] and the left
// goes on, so it is greater; a comparison that stopped at the NUL would call them equal.
const Comparison kComparisons[] = {
    {"equal", u"abc", u"abc", 0},
    {"less", u"abc", u"abd", -1},
    {"greater", u"b", u"abc", 1},
    {"prefix is less", u"ab", u"abc", -1},
    {"empty is less", u"", u"a", -1},
    {"both empty", u"", u"", 0},
    {"case matters, upper first", u"B", u"a", -1},
    {"units compare unsigned", u"\xFFFF", u"\xD800", 1},
    {"embedded NUL counts", std::u16string(u"a\0b", 3), u"a", 1},
};

TEST_F(StringHandles, OrdinalComparison) {
    for (const auto& [row, left, right, expected] : kComparisons) {
        const hstring a(left), b(right);
        INT32 result = 7;
        ASSERT_EQ(WindowsCompareStringOrdinal(a.get(), b.get(), &result), S_OK) << row;
        EXPECT_EQ(result, expected) << row;
        ASSERT_EQ(WindowsCompareStringOrdinal(b.get(), a.get(), &result), S_OK) << row;
        EXPECT_EQ(result, -expected) << row << " (swapped)";
    }
    EXPECT_EQ(WindowsCompareStringOrdinal(nullptr, nullptr, nullptr), E_POINTER);
}

TEST_F(StringHandles, BstrsCarryTheirByteLength) {
    BSTR zeroed = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(SysStringLen(zeroed), 3u);
    std::uint32_t prefix = 0;
    // The prefix is the four bytes just before the text. Three units of two bytes make 6; the
    // terminating NUL is not counted.
    std::memcpy(&prefix, reinterpret_cast<const char*>(zeroed) - sizeof(prefix), sizeof(prefix));
    EXPECT_EQ(prefix, 6u) << "byte length before the text";
    // Runs to index 3 inclusive, to cover the terminator as well as the three zeroed units.
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(zeroed[i], u'\0') << "unit " << i;

    BSTR text = SysAllocString(u"abc");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(std::u16string(text), u"abc");
    BSTR embedded = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(SysStringLen(embedded), 3u) << "embedded NUL";
    EXPECT_EQ(PlatformTest_LiveStrings(), 3) << "BSTRs count as live strings";
    // BSTRs have no owner object here, so each is freed by hand, and only after the count above
    // has seen all three.
    SysFreeString(zeroed);
    SysFreeString(text);
    SysFreeString(embedded);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

}  // namespace
