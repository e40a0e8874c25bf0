// ISystemPropertiesHelperNativeStatics called by slot number, as compiled callers do: each
// member reaches its own command, returns its own value, and follows the result-slot rules.
#include <string>

#include "platform_hooks.h"
#include "statics_table.h"

namespace abi_tests {
namespace {

// The value is 0x800704C7: failure bit, Win32 facility 7, code 1223 in the low word. It differs
// from E_FAIL, so the cancellation test can tell a code that came through unchanged from the
// general failure code.
constexpr HRESULT cancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// Adds nothing of its own; `statics` and `rpc`, which the tests below use, come from the base.
class StaticsSurface : public WithHelperStatics {};

// One case per slot, or per twin.
class EachSlot : public StaticsSurface, public ::testing::WithParamInterface<member_row> {};
// Instantiated with statics_twins() only, so its tests expect an operation in the result slot
// without first looking at row.twin.
class EachTwin : public StaticsSurface, public ::testing::WithParamInterface<member_row> {};

// GoogleTest wants unique names made of letters, digits and underscores. The slot number makes
// them unique: the row of slot 8 becomes slot8_IsCopiedAsync.
std::string slot_name(const ::testing::TestParamInfo<member_row>& info) {
    return "slot" + std::to_string(info.param.slot) + "_" + info.param.name;
}

// What the caller of a member gets back for a success, blocking or through the operation.
struct delivered {
    HRESULT hr = S_OK;
    std::int64_t number = 0;
    std::u16string text;
    bool null = false;
    error_details error;
};

// Lets a test check both forms of a member with one set of expectations. The outcome is taken by
// value on purpose: a test that moves its outcome in gives up its reference to the operation,
// which then dies with this parameter, and the string counts taken afterwards depend on that.
delivered deliver(const member_row& row, slot_outcome call) {
    // Without an operation to read, the outcome of the call itself is the answer: a blocking
    // member, a twin that failed, or a twin that left null.
    if (!row.twin || FAILED(call.hr) || !call.object) {
        return {call.hr, call.number, call.text, call.null, call.error};
    }
    // For a twin, row.result names the T of its IAsyncOperation, not the type of the slot that
    // held the operation.
    const operation_outcome operation = read_operation(call.object.get(), row.result);
    return {operation.results.hr, operation.results.number, operation.results.text, operation.results.null,
            operation.results.error};
}

TEST_P(EachSlot, EverySlotSendsItsCommandAndReturnsItsValue) {
    const standard_arguments arguments;
    {
        const member_row& row = GetParam();
        SCOPED_TRACE(testing::Message() << "slot " << row.slot << " " << row.name);
        const std::size_t sent = rpc.calls().size();
        rpc.answer(0, std::u16string(row.response));
        const slot_outcome call = call_member(statics.get(), row, arguments.borrowed());
        ASSERT_EQ(call.hr, S_OK) << hex(call.hr) << " " << printable(call.error.message);
        const auto calls = rpc.calls();
        ASSERT_EQ(calls.size(), sent + 1) << "one command per call";
        EXPECT_EQ(calls.back().command_id, row.command);
        EXPECT_EQ(calls.back().endpoint, u"ZVSysInfoRpcEndpoint");
        EXPECT_EQ(calls.back().service, u"SystemPropertiesService");
        EXPECT_TRUE(same_json(calls.back().request, row.request)) << printable(calls.back().request);
        delivered value{call.hr, call.number, call.text, call.null, call.error};
        if (row.twin) {
            ASSERT_TRUE(call.object) << "the twin hands out an operation";
            const operation_outcome operation = read_operation(call.object.get(), row.result);
            EXPECT_EQ(operation.query, S_OK) << "the operation is an IAsyncOperation of the twin's T";
            EXPECT_TRUE(operation.same_pointer) << "the slot holds the IAsyncOperation interface itself";
            EXPECT_EQ(operation.status, AsyncStatus::Completed);
            EXPECT_EQ(operation.error_code, S_OK);
            EXPECT_EQ(operation.results.hr, S_OK);
            value = {operation.results.hr, operation.results.number, operation.results.text, operation.results.null,
                     operation.results.error};
        }
        switch (row.result) {
            case result_type::string: EXPECT_EQ(value.text, row.text) << printable(value.text); break;
            case result_type::subscriptions: EXPECT_TRUE(value.null) << "GetSubscriptions yields a null object"; break;
            default: EXPECT_EQ(value.number, row.number);
        }
    }
}

TEST_P(EachSlot, NamedFailureFailsTheBlockingMemberAndReachesTheTwinThroughTheOperation) {
    const standard_arguments arguments;
    {
        const member_row& row = GetParam();
        SCOPED_TRACE(testing::Message() << "slot " << row.slot << " " << row.name);
        // The response is the one that the success test accepts, so the failure can come only from
        // the code in front of it.
        rpc.answer(0x20000004, std::u16string(row.response));
        const slot_outcome call = call_member(statics.get(), row, arguments.borrowed());
        if (row.twin) {
            ASSERT_EQ(call.hr, S_OK) << "a failed body does not fail the twin";
            ASSERT_TRUE(call.object);
            // call_with clears the thread's error information before the call, so anything present
            // here would have been left by the twin.
            EXPECT_FALSE(call.error.present) << "the twin itself leaves no error information";
            const operation_outcome operation = read_operation(call.object.get(), row.result);
            EXPECT_EQ(operation.status, AsyncStatus::Error);
            EXPECT_EQ(operation.error_code, E_FAIL) << hex(operation.error_code);
            EXPECT_EQ(operation.results.hr, E_FAIL) << hex(operation.results.hr);
            // This error comes from GetResults alone, since read_operation drops what was there
            // before it asks for the results.
            test_support::expect_error(operation.results.error, u"PackageNotInstalledError", E_FAIL);
        } else {
            EXPECT_EQ(call.hr, E_FAIL) << hex(call.hr);
            test_support::expect_error(call.error, u"PackageNotInstalledError", E_FAIL);
            // The two kinds of slot follow opposite rules. A pointer must be overwritten with
            // null, because a caller may release whatever it finds there; a Boolean or number has
            // to stay untouched, which shows as the sentinel (0xA5 in one byte, 0x5A5A5A5A in
            // four).
            if (is_pointer_result(row)) {
                EXPECT_TRUE(call.null && !call.kept_sentinel) << "a String or object slot is null after a failure";
            } else {
                EXPECT_TRUE(call.kept_sentinel) << "a Boolean or numeric slot keeps its contents after a failure";
            }
        }
    }
}

TEST_P(EachSlot, CancellationFromTheRpcClientGivesCanceledAndItsOwnCode) {
    const standard_arguments arguments;
    {
        const member_row& row = GetParam();
        SCOPED_TRACE(testing::Message() << "slot " << row.slot << " " << row.name);
        // This answer carries a failing HRESULT and its own message instead of a service code with
        // a response. Both must arrive unchanged, where the named failure above turns into E_FAIL
        // and a name.
        rpc.answer({cancelled, 0, {}, u"the call was cancelled"});
        const slot_outcome call = call_member(statics.get(), row, arguments.borrowed());
        if (row.twin) {
            ASSERT_EQ(call.hr, S_OK);
            ASSERT_TRUE(call.object);
            const operation_outcome operation = read_operation(call.object.get(), row.result);
            // The status has to be Canceled and not Error, although GetResults fails in both
            // cases.
            EXPECT_EQ(operation.status, AsyncStatus::Canceled);
            EXPECT_EQ(operation.error_code, cancelled) << hex(operation.error_code);
            EXPECT_EQ(operation.results.hr, cancelled) << hex(operation.results.hr);
            test_support::expect_error(operation.results.error, u"the call was cancelled", cancelled);
        } else {
            EXPECT_EQ(call.hr, cancelled) << hex(call.hr);
            test_support::expect_error(call.error, u"the call was cancelled", cancelled);
        }
    }
}

TEST_P(EachSlot, NullResultPointerGetsEPointerAndSendsNothing) {
    const standard_arguments arguments;
    {
        const member_row& row = GetParam();
        SCOPED_TRACE(testing::Message() << "slot " << row.slot << " " << row.name);
        // The arguments are the ordinary valid ones, so E_POINTER can only be due to the missing
        // result slot.
        const slot_outcome call = call_member(statics.get(), row, arguments.borrowed(), true);
        EXPECT_EQ(call.hr, E_POINTER) << hex(call.hr);
    }
    EXPECT_TRUE(rpc.calls().empty()) << "no command may go out for a call that has nowhere to put its result";
}

TEST_P(EachSlot, NullStringArgumentReachesTheServiceAsTheEmptyString) {
    {
        const member_row& row = GetParam();
        // Rows without string parameters have nothing to check and pass here without making a
        // call.
        if (string_members_of(row).empty()) return;
        SCOPED_TRACE(testing::Message() << "slot " << row.slot << " " << row.name);
        rpc.answer(0, std::u16string(row.response));
        // Default arguments leave the three strings null while the flag and the catalog values
        // keep their usual settings. A null HSTRING is the Windows Runtime's form of the empty
        // string, not an error.
        const slot_outcome call = call_member(statics.get(), row, call_arguments{});
        const delivered value = deliver(row, call);
        ASSERT_EQ(value.hr, S_OK) << hex(value.hr) << " " << printable(value.error.message);
        // Comparing the number is enough, as no row that takes strings returns one.
        EXPECT_EQ(value.number, row.number);
        const std::u16string request = rpc.calls().back().request;
        for (const std::u16string_view member : string_members_of(row)) {
            EXPECT_EQ(json_string_at(request, member), u"") << printable(member) << " in " << printable(request);
        }
    }
}

#if PLATFORM_TEST_HOOKS  // these count strings and inject faults through the stand-in
// A fast-pass string's characters stay the caller's: the member copies them before it keeps
// them, and the twin's operation holds its own copies until it is destroyed.
TEST_P(EachSlot, FastPassStringReferencesAreCopiedByBothForms) {
    {
        const member_row& row = GetParam();
        const auto members = string_members_of(row);
        if (members.empty()) return;
        SCOPED_TRACE(testing::Message() << "slot " << row.slot << " " << row.name);
        // The same contents as standard_arguments, because row.request was written for them.
        std::u16string first = u"Contoso.App_8wekyb3d8bbwe", second = u"C:\\Program Files\\Contoso \"App\"",
                       third = u"--mode=\u00e9t\u00e9";
        // A string reference lives in its header and points at the caller's buffer, so the headers
        // and the three strings must outlast the call. References are not deleted.
        HSTRING_HEADER headers[3];
        call_arguments borrowed;
        ASSERT_EQ(WindowsCreateStringReference(comkit::as_wcstr(first.c_str()), static_cast<UINT32>(first.size()),
                                               &headers[0], &borrowed.first),
                  S_OK);
        ASSERT_EQ(WindowsCreateStringReference(comkit::as_wcstr(second.c_str()), static_cast<UINT32>(second.size()),
                                               &headers[1], &borrowed.second),
                  S_OK);
        ASSERT_EQ(WindowsCreateStringReference(comkit::as_wcstr(third.c_str()), static_cast<UINT32>(third.size()),
                                               &headers[2], &borrowed.third),
                  S_OK);
        rpc.answer(0, std::u16string(row.response));
        // Taken after the references exist, so the difference shows only what the call adds.
        const INT64 strings_before = PlatformTest_LiveStrings();
        // Not const, so that it can be moved into deliver below; a copy would leave a second
        // reference to the operation here.
        slot_outcome call = call_member(statics.get(), row, borrowed);
        ASSERT_EQ(call.hr, S_OK) << hex(call.hr);
        EXPECT_TRUE(same_json(rpc.calls().back().request, row.request)) << printable(rpc.calls().back().request);
        // One for a twin with a single string, three for the catalog twin, none for a blocking
        // member.
        const INT64 copies = row.twin ? static_cast<INT64>(members.size()) : 0;
        EXPECT_EQ(PlatformTest_LiveStrings() - strings_before, copies)
            << "a blocking member keeps no copy; a twin's operation keeps one of each string";
        // The caller's characters go away; the operation must not have kept them.
        first.assign(first.size(), u'#');
        // Filling to the same length overwrites the characters in place, so a pointer kept to them
        // would read number signs, not freed memory.
        second.assign(second.size(), u'#');
        third.assign(third.size(), u'#');
        // The move gives the operation away, so it is gone before the strings are counted again.
        const delivered value = deliver(row, std::move(call));
        EXPECT_EQ(value.hr, S_OK);
        EXPECT_EQ(value.number, row.number);
        EXPECT_EQ(PlatformTest_LiveStrings(), strings_before) << "the operation released its copies";
    }
}

// A heap string is shared, not copied; a caller that releases its own right after the twin
// returns leaves the operation's reference intact.
TEST_P(EachTwin, TwinKeepsItsOwnReferenceToAHeapStringArgument) {
    {
        const member_row& row = GetParam();
        const auto members = string_members_of(row);
        if (members.empty()) return;
        SCOPED_TRACE(testing::Message() << "slot " << row.slot << " " << row.name);
        const INT64 strings_before = PlatformTest_LiveStrings();
        // On the heap so that the caller's strings can be released in the middle of the test,
        // while the operation is still alive.
        auto arguments = std::make_unique<standard_arguments>();
        // Measured, not assumed: standard_arguments makes all three strings even when the row
        // passes only the first.
        const INT64 made = PlatformTest_LiveStrings() - strings_before;
        rpc.answer(0, std::u16string(row.response));
        slot_outcome call = call_member(statics.get(), row, arguments->borrowed());
        ASSERT_EQ(call.hr, S_OK);
        EXPECT_EQ(PlatformTest_LiveStrings() - strings_before, made) << "a heap string is shared, not copied";
        arguments.reset();
        // For a row with one string the second and third are gone by now and one remains; for the
        // catalog row all three remain.
        EXPECT_EQ(PlatformTest_LiveStrings() - strings_before, static_cast<INT64>(members.size()))
            << "the operation still holds each string the caller released";
        const delivered value = deliver(row, std::move(call));
        EXPECT_EQ(value.hr, S_OK);
        EXPECT_EQ(value.number, row.number);
        EXPECT_EQ(PlatformTest_LiveStrings(), strings_before);
    }
}

// The first allocation of a twin is its operation (or the list of its argument copies): when it
// fails, the twin fails with E_OUTOFMEMORY, leaves null, and its body does not run.
TEST_P(EachTwin, TwinThatCannotCreateItsOperationFailsWithoutRunningTheBody) {
    const standard_arguments arguments;
    {
        const member_row& row = GetParam();
        SCOPED_TRACE(testing::Message() << "slot " << row.slot << " " << row.name);
        // Armed after the arguments are made, so that the first allocation counted is the twin's,
        // and cleared straight after the call so that the checks run without a pending fault.
        PlatformTest_FailNthCall(PlatformFault_Allocation, 1, E_OUTOFMEMORY);
        const slot_outcome call = call_member(statics.get(), row, arguments.borrowed());
        PlatformTest_ClearFaults();
        EXPECT_EQ(call.hr, E_OUTOFMEMORY) << hex(call.hr);
        EXPECT_TRUE(call.null && !call.kept_sentinel) << "null in the result slot";
        EXPECT_FALSE(call.error.present) << "out of memory leaves no message";
    }
    EXPECT_TRUE(rpc.calls().empty()) << "no body ran";
}

// GoogleTest evaluates the ValuesIn expression when InitGoogleTest registers the tests, after
// static initialization, so the vector behind statics_twins() is filled by then. The line sits
// inside the guard because the EachTwin tests do.
INSTANTIATE_TEST_SUITE_P(Abi, EachTwin, ::testing::ValuesIn(statics_twins()), slot_name);
#endif

INSTANTIATE_TEST_SUITE_P(Abi, EachSlot, ::testing::ValuesIn(statics_members()), slot_name);

}  // namespace
}  // namespace abi_tests
