/*
 * Checks the switches that let tests make a chosen runtime call fail. Arming names a kind of call,
 * which call counted from now is to fail, and a code; the fault fires once and later calls work
 * again. Arming restarts the count for that kind, and clearing disarms and sets it to zero, so
 * each check depends on what was armed or cleared just before it. The tests also fix what counts
 * as a string creation and how an allocation fault appears to callers.
 */
#include "activation_test_support.h"
#include "comkit/hstring.h"
#include "leak_check.h"
#include "platform_testing.h"
#include "roerrorapi.h"

namespace {

using comkit::hstring;

class FaultInjection : public test_support::LeakCheckedTest {};

constexpr HRESULT kChosen = make_hresult(0x80070005u);  // access denied

HRESULT create_string() {
    HSTRING string = nullptr;
    const HRESULT hr = WindowsCreateString(u"abc", 3, &string);
    // Also reached after a failure: deleting a null HSTRING does nothing.
    WindowsDeleteString(string);
    return hr;
}

TEST_F(FaultInjection, TheNthCallFailsOnceWithTheChosenCode) {
    const HRESULT chosen = make_hresult(0x80FA0001u);
    PlatformTest_FailNthCall(PlatformFault_StringCreate, 2, chosen);
    // Armed for call 2, so call 1 passes, call 2 fails and calls 3 and 4 pass. The failed call is
    // counted too, which gives 4 below.
    const HRESULT expected[] = {S_OK, chosen, S_OK, S_OK};
    for (std::size_t call = 0; call < std::size(expected); ++call) {
        EXPECT_EQ(create_string(), expected[call]) << "call " << call + 1;
    }
    EXPECT_EQ(PlatformTest_CallCount(PlatformFault_StringCreate), 4u);
}

TEST_F(FaultInjection, CountsRunFromArmingAndClearResetsThem) {
    // Two creations before arming. If they counted, the fault for call 2 would already be missed.
    create_string();
    create_string();
    PlatformTest_FailNthCall(PlatformFault_StringCreate, 1, E_FAIL);
    PlatformTest_FailNthCall(PlatformFault_StringCreate, 2, E_ABORT);  // replaces the first
    EXPECT_EQ(create_string(), S_OK) << "the replaced fault is gone";
    EXPECT_EQ(create_string(), E_ABORT) << "counted from the second arming";
    // Armed only to be cleared: the next creation would fail if the fault were still there.
    PlatformTest_FailNthCall(PlatformFault_StringCreate, 1, E_FAIL);
    PlatformTest_ClearFaults();
    EXPECT_EQ(PlatformTest_CallCount(PlatformFault_StringCreate), 0u);
    EXPECT_EQ(create_string(), S_OK) << "cleared faults are disarmed";
    EXPECT_EQ(PlatformTest_CallCount(PlatformFault_StringCreate), 1u);
}

TEST_F(FaultInjection, StringCreationFaultsCoverCopiesOnly) {
    const hstring heap(u"heap");
    // The reference string uses this buffer instead of a copy, so both text and header have to
    // outlive it.
    const char16_t text[] = u"ref";
    HSTRING_HEADER header{};
    HSTRING reference = nullptr;
    ASSERT_EQ(WindowsCreateStringReference(comkit::as_wcstr(text), 3, &header, &reference), S_OK);
    PlatformTest_ClearFaults();

    PlatformTest_FailNthCall(PlatformFault_StringCreate, 1, E_FAIL);
    HSTRING copy = nullptr;
    // A heap string is shared by raising its reference count, so the armed fault is not used up
    // and waits for the next call.
    EXPECT_EQ(WindowsDuplicateString(heap.get(), &copy), S_OK) << "sharing a heap string creates nothing";
    WindowsDeleteString(copy);
    EXPECT_EQ(PlatformTest_CallCount(PlatformFault_StringCreate), 0u);
    // The characters of a reference string belong to the caller, so a duplicate needs a buffer of
    // its own and counts as a creation.
    EXPECT_EQ(WindowsDuplicateString(reference, &copy), E_FAIL) << "copying a reference creates";
    EXPECT_EQ(copy, nullptr);
}

TEST_F(FaultInjection, AllocationFaultsMeanOutOfMemory) {
    // The code given here does not reach the caller. The allocation comes back empty and each
    // function reports that in its own way: E_OUTOFMEMORY, a null pointer or FALSE. A fault fires
    // once, hence the arming before each call.
    PlatformTest_FailNthCall(PlatformFault_Allocation, 1, E_FAIL);
    EXPECT_EQ(create_string(), E_OUTOFMEMORY) << "string buffer";
    PlatformTest_FailNthCall(PlatformFault_Allocation, 1, E_FAIL);
    EXPECT_EQ(SysAllocString(u"abc"), nullptr) << "BSTR";
    PlatformTest_FailNthCall(PlatformFault_Allocation, 1, E_FAIL);
    EXPECT_FALSE(RoOriginateError(E_FAIL, nullptr)) << "error object";
    IErrorInfo* info = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE) << "nothing was installed";
    PlatformTest_FailNthCall(PlatformFault_Allocation, 1, E_FAIL);
    EXPECT_EQ(CoTaskMemAlloc(16), nullptr) << "task memory";
    EXPECT_EQ(PlatformTest_LiveStrings(), 0);
}

TEST_F(FaultInjection, ActivationFaultsComeFirst) {
    CO_MTA_USAGE_COOKIE mta = nullptr;
    ASSERT_EQ(CoIncrementMTAUsage(&mta), S_OK);
    const runtime_tests::scoped_registration registration(u"Test.Faults.Widget");
    const int before = runtime_tests::in_process_requests;
    // The injected code has to come back before the registered callback runs, which the unchanged
    // counter shows. The second activation passes, and both calls are counted.
    PlatformTest_FailNthCall(PlatformFault_Activation, 1, kChosen);
    EXPECT_EQ(runtime_tests::activation_result(u"Test.Faults.Widget"), kChosen);
    EXPECT_EQ(runtime_tests::in_process_requests, before) << "the source was not asked";
    EXPECT_EQ(runtime_tests::activation_result(u"Test.Faults.Widget"), S_OK);
    EXPECT_EQ(PlatformTest_CallCount(PlatformFault_Activation), 2u);
    CoDecrementMTAUsage(mta);
}

}  // namespace
