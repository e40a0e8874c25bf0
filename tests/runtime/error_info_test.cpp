/*
 * Checks the error information that a thread carries from a failure to whoever asks for it.
 * RoOriginateError and its language variant put an object into the calling thread's slot, and the
 * Get functions move it out, through IRestrictedErrorInfo or through IErrorInfo. A successful read
 * empties the slot, so a test that reads twice has to install the information again in between.
 * Live object and reference counts show who still holds the information and when it goes.
 */
#include <string>
#include <thread>

#include "comkit/bstr.h"
#include "comkit/hstring.h"
#include "leak_check.h"
#include "platform_testing.h"
#include "roerrorapi.h"
#include "runtime_test_support.h"

namespace {

using comkit::com_ptr;
using comkit::hstring;
using comkit::unique_bstr;

class ErrorInformation : public test_support::LeakCheckedTest {};

// capability_null is kept apart because a view of a null BSTR looks the same as that of an empty
// one.
struct Details {
    HRESULT error = S_OK;
    std::u16string description, restricted;
    bool capability_null = false;
};

// The texts are copied into strings, since the BSTRs are freed on return. This works on
// information already taken and leaves the thread's slot alone.
Details details_of(const com_ptr<IRestrictedErrorInfo>& info) {
    unique_bstr description, restricted, capability;
    Details details;
    EXPECT_EQ(info->GetErrorDetails(description.put(), &details.error, restricted.put(), capability.put()), S_OK);
    details.description = description.view();
    details.restricted = restricted.view();
    details.capability_null = capability.get() == nullptr;
    return details;
}

// The two texts differ here: the restricted one is the message given, while the description is the
// general text for the code.
TEST_F(ErrorInformation, OriginatedErrorsRoundTripOnce) {
    ASSERT_TRUE(RoOriginateError(E_INVALIDARG, hstring(u"the key is empty").get()));
    com_ptr<IRestrictedErrorInfo> info;
    ASSERT_EQ(GetRestrictedErrorInfo(info.put()), S_OK);
    ASSERT_TRUE(info);
    const Details details = details_of(info);
    EXPECT_EQ(details.error, E_INVALIDARG);
    EXPECT_EQ(details.restricted, u"the key is empty");
    EXPECT_EQ(details.description, u"The parameter is incorrect");
    EXPECT_TRUE(details.capability_null);
    unique_bstr reference;
    EXPECT_EQ(info->GetReference(reference.put()), S_OK);
    EXPECT_TRUE(reference.view().empty());

    com_ptr<IRestrictedErrorInfo> again;
    EXPECT_EQ(GetRestrictedErrorInfo(again.put()), S_FALSE) << "the first read took it";
    EXPECT_FALSE(again);
}

// Seen as IErrorInfo, the description is the originated message and not the general text for
// E_FAIL.
TEST_F(ErrorInformation, TheSameObjectAnswersIErrorInfo) {
    ASSERT_TRUE(RoOriginateError(E_FAIL, hstring(u"broken pipe").get()));
    com_ptr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    unique_bstr description, source, helpFile;
    EXPECT_EQ(info->GetDescription(description.put()), S_OK);
    EXPECT_EQ(description.view(), u"broken pipe");
    EXPECT_EQ(info->GetSource(source.put()), S_OK);
    EXPECT_TRUE(source.view().empty());
    EXPECT_EQ(info->GetHelpFile(helpFile.put()), S_OK);
    EXPECT_EQ(helpFile.get(), nullptr);
    // The GUID and the context below start with values other than zero, so that the zeros compared
    // afterwards prove that the methods wrote them.
    GUID guid{1, 2, 3, {4}};
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, GUID{});
    DWORD context = 9;
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 0u);
    EXPECT_TRUE(info.try_as<IRestrictedErrorInfo>());
    com_ptr<IErrorInfo> none;
    // The read through IErrorInfo at the top emptied the slot, just as a restricted read does.
    EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE);
}

struct Described {
    HRESULT code;
    std::u16string description;
};
// The last code has no text of its own, so the fallback spells it out as eight hexadecimal digits.
const Described kDescriptions[] = {
    {E_FAIL, u"Unspecified error"},
    {E_NOTIMPL, u"Not implemented"},
    {E_OUTOFMEMORY, u"Not enough memory to complete this operation"},
    {REGDB_E_CLASSNOTREG, u"Class not registered"},
    {WEB_E_JSON_VALUE_NOT_FOUND, u"JSON value not found"},
    {make_hresult(0x8BAD0001u), u"Error 0x8BAD0001"},
};

// Without a message the general text stands in for it, so both texts and the IErrorInfo
// description agree. Each row takes its information out again, which leaves the slot empty for the
// next.
TEST_F(ErrorInformation, AMissingMessageFallsBackToTheDescription) {
    for (const auto& [code, description] : kDescriptions) {
        ASSERT_TRUE(RoOriginateError(code, nullptr)) << std::hex << code;
        com_ptr<IRestrictedErrorInfo> info;
        ASSERT_EQ(GetRestrictedErrorInfo(info.put()), S_OK) << std::hex << code;
        const Details details = details_of(info);
        EXPECT_EQ(details.error, code) << std::hex << code;
        EXPECT_EQ(details.description, description) << std::hex << code;
        EXPECT_EQ(details.restricted, description) << std::hex << code;
        unique_bstr text;
        EXPECT_EQ(info.try_as<IErrorInfo>()->GetDescription(text.put()), S_OK);
        EXPECT_EQ(text.view(), description) << std::hex << code;
    }
}

// S_FALSE is 1 and counts as success like S_OK, because a failure has the top bit set. The empty
// slot at the end shows that neither call stored anything.
TEST_F(ErrorInformation, SuccessOriginatesNothing) {
    EXPECT_FALSE(RoOriginateError(S_OK, hstring(u"fine").get()));
    EXPECT_FALSE(RoOriginateError(S_FALSE, hstring(u"fine").get()));
    com_ptr<IErrorInfo> info;
    EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE);
}

// The counts are compared with a baseline, not with fixed numbers. If alone is 1, they run 1, 2
// after originating, 2 after the read, because the information moves without touching the
// exception, and 1 once the information is released.
TEST_F(ErrorInformation, TheLanguageExceptionLivesWithTheInformation) {
    const auto exception = comkit::make_self<runtime_tests::probe>();
    const ULONG alone = exception->references();
    ASSERT_TRUE(RoOriginateLanguageException(E_FAIL, hstring(u"thrown").get(), exception->identity()));
    EXPECT_EQ(exception->references(), alone + 1) << "the information holds it";
    com_ptr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    EXPECT_EQ(exception->references(), alone + 1) << "taking the information keeps it";
    info.reset();
    EXPECT_EQ(exception->references(), alone) << "released with the information";
}

TEST_F(ErrorInformation, SetInstallsAndNullClears) {
    ASSERT_TRUE(RoOriginateError(E_FAIL, hstring(u"first").get()));
    com_ptr<IRestrictedErrorInfo> info;
    ASSERT_EQ(GetRestrictedErrorInfo(info.put()), S_OK);
    // The read above emptied the slot, so what GetErrorInfo finds next can just have come from
    // this call.
    EXPECT_EQ(SetRestrictedErrorInfo(info.get()), S_OK);
    com_ptr<IErrorInfo> asErrorInfo;
    ASSERT_EQ(GetErrorInfo(0, asErrorInfo.put()), S_OK) << "installed through SetRestrictedErrorInfo";
    // Installed once more, so that the null on the next line has something to clear.
    EXPECT_EQ(SetErrorInfo(0, asErrorInfo.get()), S_OK);
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    com_ptr<IRestrictedErrorInfo> none;
    EXPECT_EQ(GetRestrictedErrorInfo(none.put()), S_FALSE) << "null cleared it";
}

// Error information that a foreign library made: IErrorInfo only.
struct plain_error final : comkit::implements<plain_error, IErrorInfo, comkit::non_agile> {
    // The methods have nothing to tell, because the test compares the object's pointer and needs
    // none of its texts.
    HRESULT STDMETHODCALLTYPE GetGUID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD*) noexcept override { return E_NOTIMPL; }
};

// A restricted read that finds an object without that interface answers S_FALSE and must not
// consume it. The same pointer coming back through GetErrorInfo proves that it was neither lost
// nor wrapped in another object.
TEST_F(ErrorInformation, PlainInformationIsNoRestrictedInformation) {
    const auto plain = comkit::make_self<plain_error>();
    ASSERT_EQ(SetErrorInfo(0, plain.get()), S_OK);
    com_ptr<IRestrictedErrorInfo> restricted;
    EXPECT_EQ(GetRestrictedErrorInfo(restricted.put()), S_FALSE);
    EXPECT_FALSE(restricted);
    com_ptr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK) << "it stayed installed";
    EXPECT_EQ(info.get(), static_cast<IErrorInfo*>(plain.get()));
}

// With before at 0, the main thread's information makes the count 1, the second thread's makes it
// 2, and the end of that thread brings it back to 1. The count is read after join, when the thread
// has ended.
TEST_F(ErrorInformation, InformationIsPerThreadAndGoesWithTheThread) {
    const INT64 before = PlatformTest_LiveObjects();
    ASSERT_TRUE(RoOriginateError(E_FAIL, hstring(u"main thread").get()));
    std::thread([] {
        com_ptr<IErrorInfo> seen;
        EXPECT_EQ(GetErrorInfo(0, seen.put()), S_FALSE) << "another thread's information is not visible";
        EXPECT_TRUE(RoOriginateError(E_FAIL, nullptr));  // left behind at thread exit
    }).join();
    EXPECT_EQ(PlatformTest_LiveObjects(), before + 1) << "the ended thread's information was released";
    com_ptr<IRestrictedErrorInfo> mine;
    ASSERT_EQ(GetRestrictedErrorInfo(mine.put()), S_OK);
    // The second thread's own origination did not replace this text.
    EXPECT_EQ(details_of(mine).restricted, u"main thread");
}

}  // namespace
