// comkit::shell and hand_over: a null result slot is refused before the body runs, a string or
// object slot is cleared first, any slot is written only when the body returns, and whatever the
// body throws reaches the caller through the boundary conversion.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "comkit/shell.h"
#include "leak_check.h"
#include "test_objects.h"

namespace kit_tests {
namespace {

using comkit::com_ptr;
using comkit::hstring;
using namespace std::string_view_literals;

class Shell : public test_support::LeakCheckedTest {
protected:
    // A failed call leaves error information on the thread, and that keeps its object and text
    // alive. It has to be cleared before the base class counts, or it would be reported as a leak.
    void TearDown() override {
        SetErrorInfo(0, nullptr);
        LeakCheckedTest::TearDown();
    }
};

// The message of the calling thread's error information, or nothing; it stays the thread's.
std::optional<std::u16string> thread_message() {
    com_ptr<IRestrictedErrorInfo> info;
    GetRestrictedErrorInfo(info.put());
    if (!info) return std::nullopt;
    // Getting the information takes it off the thread, so it is put back here. Without this, a
    // second look would find nothing.
    SetRestrictedErrorInfo(info.get());
    comkit::unique_bstr description, restricted, capability;
    HRESULT error = S_OK;
    EXPECT_EQ(info->GetErrorDetails(description.put(), &error, restricted.put(), capability.put()), S_OK);
    // The restricted description carries the text given when the error was originated. It is
    // copied because the BSTR is freed on return.
    return std::u16string(restricted.view());
}

// Plants a message that no shell call in these tests produces, so a test can tell whether a call
// left the thread's information alone or replaced it.
void leave_stale_information() {
    const hstring text(u"stale information from an earlier failure");
    RoOriginateError(E_ABORT, text.get());
}

// Given to shell as a template argument, this runs in place of the plain refusal: its return value
// becomes the answer, and its message replaces the thread's.
HRESULT refuse_with_message() noexcept { return comkit::originate_failure(E_POINTER, u"a result pointer is null"); }

// The attribute lets a lambda that promises a value consist of this call alone, with no return
// statement. The boundary turns std::out_of_range into E_BOUNDS.
[[noreturn]] void fail() { throw std::out_of_range("past the end"); }

TEST_F(Shell, WritesEachKindOfSlotOnlyWhenTheBodyReturns) {
    INT32 number = 7;
    EXPECT_EQ(comkit::shell(&number, [] { return INT32{42}; }), S_OK);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(comkit::shell(&number, []() -> INT32 { fail(); }), E_BOUNDS);
    EXPECT_EQ(number, 42) << "a number slot keeps what it held";

    // Starting from 7 shows that the slot is really written: it is neither of the two values a
    // bool may leave, yet would pass a simple test for non-zero.
    boolean flag = 7;
    EXPECT_EQ(comkit::shell(&flag, [] { return true; }), S_OK);
    EXPECT_EQ(flag, 1) << "a bool is written as one byte of 1";
    EXPECT_EQ(comkit::shell(&flag, [] { return false; }), S_OK);
    EXPECT_EQ(flag, 0);

    HSTRING text = reinterpret_cast<HSTRING>(&number);  // garbage that the shell must not read or free
    EXPECT_EQ(comkit::shell(&text,
                            [&] {
                                EXPECT_EQ(text, nullptr) << "a string slot is cleared before the body runs";
                                return hstring(u"made");
                            }),
              S_OK);
    // The temporary owner takes the reference and frees the string at the end of the statement, so
    // the raw handle must not be used afterwards.
    EXPECT_EQ(hstring::attach(text), u"made"sv) << "the caller owns the string";
    text = reinterpret_cast<HSTRING>(&number);
    EXPECT_EQ(comkit::shell(&text, []() -> hstring { fail(); }), E_BOUNDS);
    EXPECT_EQ(text, nullptr) << "a failed body leaves the cleared slot";

    IInspectable* object = nullptr;
    EXPECT_EQ(
        comkit::shell(&object, [] { return comkit::as_interface<ITestAlpha>(comkit::make_self<TwoInterfaces>()); }),
        S_OK);
    ASSERT_NE(object, nullptr);
    // Attach adds no reference, so the object is freed with owned at the end of the test. The
    // assertion above stops the test first if no object came out.
    const auto owned = com_ptr<IInspectable>::attach(object);  // an object goes out as its base, with its reference
    EXPECT_EQ(live_module_objects(), 1);
}

TEST_F(Shell, ANullSlotIsRefusedBeforeTheBodyRuns) {
    bool ran = false;
    leave_stale_information();
    // The cast gives the null a pointee type, which a bare nullptr lacks, so that shell can tell
    // what kind of slot it stands for.
    EXPECT_EQ(comkit::shell(static_cast<INT32*>(nullptr),
                            [&] {
                                ran = true;
                                return INT32{1};
                            }),
              E_POINTER);
    EXPECT_FALSE(ran);
    EXPECT_EQ(thread_message(), u"stale information from an earlier failure")
        << "the plain refusal leaves the thread's information as it was";

    // The stale message is still on the thread here, because thread_message put it back, so the
    // text read below can only come from the custom refusal.
    EXPECT_EQ(comkit::shell<refuse_with_message>(static_cast<HSTRING*>(nullptr),
                                                 [&] {
                                                     ran = true;
                                                     return hstring();
                                                 }),
              E_POINTER);
    EXPECT_FALSE(ran);
    EXPECT_EQ(thread_message(), u"a result pointer is null") << "a library's own refusal answers instead";
}

TEST_F(Shell, AMemberWithoutASlotAnswersItsBodysFailure) {
    leave_stale_information();
    EXPECT_EQ(comkit::shell([] {}), S_OK);
    EXPECT_EQ(comkit::shell([] { fail(); }), E_BOUNDS);
    EXPECT_EQ(thread_message(), u"past the end") << "converted where the member returns";
    // This failure brings its own code, which must come back unchanged: the macro makes 0x80070005
    // out of 5. The exception from fail carries none and has to be mapped to one.
    EXPECT_EQ(comkit::shell([] { comkit::throw_failure(HRESULT_FROM_WIN32(5), u"not for you"); }),
              HRESULT_FROM_WIN32(5));
    EXPECT_EQ(thread_message(), u"not for you");
}

}  // namespace
}  // namespace kit_tests
