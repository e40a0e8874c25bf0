// check() and to_hresult(): a failure keeps the error information of the call that failed, and
// the boundary conversion gives every kind of failure its HRESULT and message.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "comkit/failure.h"
#include "leak_check.h"
#include "test_objects.h"

namespace kit_tests {
namespace {

using comkit::com_ptr;
using namespace std::string_view_literals;

// The tests revolve around one piece of shared state, the calling thread's error object.
// originate() and SetErrorInfo fill it, check() moves it into the exception, and to_hresult() puts
// it back, replaces it or clears it.
class Failures : public test_support::LeakCheckedTest {};

constexpr HRESULT kAccessDenied = HRESULT_FROM_WIN32(5);

// A plain IErrorInfo, as classic COM code sets it.
struct PlainErrorInfo final : comkit::implements<PlainErrorInfo, IErrorInfo> {
    // Taken by value and moved, so the object owns its text however long the caller's string
    // lives.
    explicit PlainErrorInfo(std::u16string description) : m_description(std::move(description)) {}
    HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) noexcept override {
        if (!guid) return E_POINTER;
        *guid = GUID{};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) noexcept override { return none(source); }
    // The length is passed on, so the text is copied by count and not up to a NUL. The caller owns
    // the BSTR. An empty description still gives a non-null BSTR of length 0, so null here means
    // that the allocation failed.
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) noexcept override {
        if (!description) return E_POINTER;
        *description =
            SysAllocStringLen(comkit::as_wcstr(m_description.data()), static_cast<UINT>(m_description.size()));
        return *description ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) noexcept override { return none(helpFile); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) noexcept override {
        if (!helpContext) return E_POINTER;
        *helpContext = 0;
        return S_OK;
    }

private:
    // Answers success with a null BSTR, which COM reads as an empty string, so there is nothing
    // for the caller to free.
    static HRESULT none(BSTR* text) noexcept {
        if (!text) return E_POINTER;
        *text = nullptr;
        return S_OK;
    }
    std::u16string m_description;
};

struct Details {
    HRESULT error = S_OK;
    std::u16string message;
};

// Null information becomes nullopt, which keeps "no error object" apart from "an error object with
// an empty message". The message is taken from the restricted description, the text given to
// RoOriginateError; the general description and the capability are fetched only because the call
// wants all four slots.
std::optional<Details> details_of(const com_ptr<IRestrictedErrorInfo>& info) {
    if (!info) return std::nullopt;
    comkit::unique_bstr description, restricted, capability;
    Details details;
    EXPECT_EQ(info->GetErrorDetails(description.put(), &details.error, restricted.put(), capability.put()), S_OK);
    details.message = restricted.view();
    return details;
}

// What the calling thread's error information says; it stays the thread's.
std::optional<Details> thread_error() {
    // GetRestrictedErrorInfo hands the object over and clears the thread's slot, so it has to be
    // set again below. Without that, looking at the error would remove it, and a second look would
    // find nothing.
    com_ptr<IRestrictedErrorInfo> info;
    GetRestrictedErrorInfo(info.put());
    if (info) SetRestrictedErrorInfo(info.get());
    return details_of(info);
}

// Leaves a restricted error object with this code and message on the calling thread, as a failing
// WinRT method would. The string object must live until the call returns, since only its handle is
// passed.
void originate(HRESULT code, std::u16string_view message) {
    const comkit::hstring text(message);
    RoOriginateError(code, text.get());
}

// Returns a copy of the caught exception, so tests can examine it after the handler has ended. If
// nothing is thrown, the test is marked as failed and a failure with S_OK and no information is
// returned, which lets the caller go on.
comkit::platform_failure failure_of(HRESULT code) {
    try {
        comkit::check(code);
    } catch (const comkit::platform_failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "check(" << code << ") did not throw";
    return {S_OK, nullptr};
}

TEST_F(Failures, CheckPassesSuccessCodes) {
    EXPECT_NO_THROW(comkit::check(S_OK));
    // S_FALSE is 1: not zero, yet a success code. A check that compared with S_OK instead of
    // testing the sign would throw here.
    EXPECT_NO_THROW(comkit::check(S_FALSE));
}

TEST_F(Failures, CheckKeepsRestrictedInformationAsItIs) {
    originate(E_BOUNDS, u"index 4 of 3");
    com_ptr<IErrorInfo> originated;
    // GetErrorInfo takes the object off the thread, so it is set again on the next line for
    // check() to find. The reference kept here is what the identity is compared with.
    ASSERT_EQ(GetErrorInfo(0, originated.put()), S_OK);
    SetErrorInfo(0, originated.get());

    const comkit::platform_failure failure = failure_of(E_BOUNDS);
    EXPECT_EQ(failure.code(), E_BOUNDS);
    // One object can have a different address for each of its interfaces, so the two are compared
    // by their IUnknown identity.
    EXPECT_EQ(identity_of(com_ptr<IErrorInfo>::copy_from(failure.info())), identity_of(originated))
        << "the same information, not a copy";
    EXPECT_EQ(thread_error(), std::nullopt) << "taken from the thread, so later calls cannot overwrite it";
}

TEST_F(Failures, CheckRecordsPlainInformationAnewWithoutTrailingWhiteSpace) {
    struct Case {
        std::u16string description;
        std::u16string expected;
    };
    // clang-format off
    const Case cases[] = {
        {u"Access is denied.\r\n", u"Access is denied."},
        {u"tabs and spaces \t \v\f", u"tabs and spaces"},
        {u"  leading space stays", u"  leading space stays"},
        {u"inner\nline breaks stay\n", u"inner\nline breaks stay"},
        {u"nothing to trim", u"nothing to trim"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The temporary reference ends with this statement; SetErrorInfo holds its own, which
        // keeps the object alive for check().
        SetErrorInfo(0, comkit::as_interface<IErrorInfo>(comkit::make_self<PlainErrorInfo>(c.description)).get());
        const comkit::platform_failure failure = failure_of(kAccessDenied);
        // PlainErrorInfo implements only IErrorInfo, so finding IRestrictedErrorInfo here shows
        // that check() made a new object instead of passing on the plain one.
        const auto details = details_of(com_ptr<IErrorInfo>::copy_from(failure.info()).try_as<IRestrictedErrorInfo>());
        ASSERT_TRUE(details) << "no restricted information for description of " << c.description.size() << " units";
        EXPECT_EQ(details->message, c.expected);
        // The plain object carries no code, so this one can only come from the argument of
        // check().
        EXPECT_EQ(details->error, kAccessDenied);
    }
}

TEST_F(Failures, CheckWithoutInformationCarriesNone) {
    // Nothing is originated first, so the exception has only its code to carry.
    const comkit::platform_failure failure = failure_of(E_FAIL);
    EXPECT_EQ(failure.code(), E_FAIL);
    EXPECT_EQ(failure.info(), nullptr);
}

TEST_F(Failures, ACapturedFailureSurvivesLaterErrors) {
    originate(E_INVALIDARG, u"the first failure");
    const comkit::platform_failure failure = failure_of(E_INVALIDARG);
    // Replaces the thread's error object while the captured failure still holds the first one.
    originate(E_FAIL, u"a later failure on the way out");
    try {
        throw failure;
    } catch (...) {
        // to_hresult() takes no argument and works on the exception being handled, so it has to be
        // called inside a handler.
        EXPECT_EQ(comkit::to_hresult(), E_INVALIDARG);
    }
    const auto installed = thread_error();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->message, u"the first failure");
    EXPECT_EQ(installed->error, E_INVALIDARG);
}

// One row of the conversion table: fail must throw, expected is the HRESULT made from the
// exception, and message is the text the thread should hold afterwards.
struct Conversion {
    const char* name;
    std::function<void()> fail;
    HRESULT expected;
    std::optional<std::u16string> message;  // none: the thread is left with no error information
};

// clang-format off
const Conversion kConversions[] = {
    {"platform failure", [] { originate(E_BOUNDS, u"index 9 of 2"); comkit::check(E_BOUNDS); }, E_BOUNDS,
     u"index 9 of 2"},
    {"platform failure without information", [] {
         SetErrorInfo(0, nullptr);
         comkit::check(WEB_E_JSON_VALUE_NOT_FOUND);
     },
     WEB_E_JSON_VALUE_NOT_FOUND, std::nullopt},
    {"platform failure out of memory", [] { originate(E_OUTOFMEMORY, u"dropped"); comkit::check(E_OUTOFMEMORY); },
     E_OUTOFMEMORY, std::nullopt},
    {"std::bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, std::nullopt},
    {"std::out_of_range", [] { throw std::out_of_range("position 12 is past the end"); }, E_BOUNDS,
     u"position 12 is past the end"},
    {"std::invalid_argument", [] { throw std::invalid_argument("the name must not be empty"); }, E_INVALIDARG,
     u"the name must not be empty"},
    {"std::runtime_error",
     [] { throw std::runtime_error("gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"); },
     E_FAIL, u"grüß 日本 😀"},
    {"std::logic_error", [] { throw std::logic_error("broken"); }, E_FAIL, u"broken"},
    {"std::exception without a message", [] { throw std::runtime_error(""); }, E_FAIL, std::nullopt},
    {"not a std::exception", [] { throw 42; }, E_UNEXPECTED, std::nullopt},
};
// clang-format on

TEST_F(Failures, ToHresultConvertsEveryKindOfFailure) {
    for (const Conversion& c : kConversions) {
        // Gives the conversion something to get rid of. In the rows without a message, merely
        // setting nothing would leave this text behind and the row would fail.
        originate(E_ABORT, u"stale information from an earlier failure");
        HRESULT hr = S_OK;
        try {
            c.fail();
            // Reached only when fail returns normally; hr then stays S_OK, so the comparison below
            // fails for that row as well.
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (...) {
            hr = comkit::to_hresult();
        }
        EXPECT_EQ(hr, c.expected) << c.name;
        const auto installed = thread_error();
        if (c.message) {
            ASSERT_TRUE(installed) << c.name;
            EXPECT_EQ(installed->message, *c.message) << c.name;
            EXPECT_EQ(installed->error, c.expected) << c.name;
        } else {
            EXPECT_EQ(installed, std::nullopt) << c.name << ": " << (installed ? "stale or new information" : "");
        }
        // thread_error() puts back what it reads, so the object is dropped here and not left on
        // the thread after the last row.
        SetErrorInfo(0, nullptr);
    }
}

}  // namespace
}  // namespace kit_tests
