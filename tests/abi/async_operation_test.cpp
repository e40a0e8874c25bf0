// The operation object of every result type T, as a caller of a twin meets it: finished when
// the twin returns, its Completed handler run at once, its results handed out by the rules of
// its T, and its identity (interfaces, identifiers, class name) that of IAsyncOperation<T>.
#include <stdexcept>
#include <thread>

#include "comkit/implements.h"
#include "statics_table.h"

namespace abi_tests {
namespace {

// One twin per T, with the identifiers that the platform derives for IAsyncOperation<T> and
// AsyncOperationCompletedHandler<T>, written out here so that a generator mistake shows.
struct operation_type {
    // Used in failure messages to tell the types apart.
    const char* type;
    // The twin's slot in the statics' function table. It serves as the key for twin_at and tells
    // one row from another, so it must be unique in the table.
    unsigned slot;
    // Lower case without braces, the form text_of produces, because the tests compare the two as
    // text.
    std::string_view operation_iid;
    std::string_view handler_iid;
    std::u16string_view class_name;
};

constexpr operation_type operation_types[] = {
    {"Boolean", 8, "cdb5efb3-5788-509d-9be1-71ccb8a3362a", "c1d3d1a2-ae17-5a5f-b5a2-bdcc8844889a",
     u"Windows.Foundation.IAsyncOperation`1<Boolean>"},
    {"Int32", 28, "968b9665-06ed-5774-8f53-8edeabd5f7b5", "d60cae9d-88cb-59f1-8576-3fba44796be8",
     u"Windows.Foundation.IAsyncOperation`1<Int32>"},
    {"UInt32", 32, "ef60385f-be78-584b-aaef-7829ada2b0de", "9343b6e7-e3d2-5e4a-ab2d-2bce4919a6a4",
     u"Windows.Foundation.IAsyncOperation`1<UInt32>"},
    {"String", 35, "3e1fe603-f897-5263-b328-0806426b8a79", "b79a741f-7fb5-50ae-9e99-911201ec3d41",
     u"Windows.Foundation.IAsyncOperation`1<String>"},
    {"GetSubscriptionsResponseEx", 30, "8ceee627-1bd8-55b0-ad7a-a29524d4c5f2", "5b908394-46b2-513a-9e37-5e22da2aac86",
     u"Windows.Foundation.IAsyncOperation`1<Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK."
     u"GetSubscriptionsResponseEx>"},
    {"NavroStartingPointNative", 20, "dab9616e-111b-56ec-968a-d00432da5678", "21f0de3d-7560-5bc5-9e99-572b7dca4286",
     u"Windows.Foundation.IAsyncOperation`1<Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.NavroStartingPointNative>"},
    {"RegistrationStateNative", 13, "89e6cd8c-2550-5e5e-8af9-db37c8223ec8", "e05dd2c8-dcba-5479-8842-493ba498e336",
     u"Windows.Foundation.IAsyncOperation`1<Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.RegistrationStateNative>"},
    {"WindowsLockdownModeNative", 6, "19341af9-3682-5b20-8980-e5648258373b", "f80a0880-e0a6-5bd4-a6c9-7c35b5a85e46",
     u"Windows.Foundation.IAsyncOperation`1<Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK."
     u"WindowsLockdownModeNative>"},
};

// A slot without a twin is a mistake in the table, not a test result, so it throws; GoogleTest
// reports the exception as a failure of the running test.
const member_row& twin_at(unsigned slot) {
    for (const member_row& row : statics_twins()) {
        if (row.slot == slot) return row;
    }
    throw std::logic_error("no twin at that slot");
}

// A Completed handler that records every invocation.
template <typename T>
struct recording_handler final : comkit::implements<recording_handler<T>, IAsyncOperationCompletedHandler<T>> {
    HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<T>* operation, AsyncStatus status) noexcept override {
        ++invocations;
        // Kept without a reference, for comparing addresses only. Holding one would prolong the
        // operation's life and disturb the checks on what is still alive.
        seen_operation = operation;
        seen_status = status;
        // Lets a test prove that the call came on the setter's own thread and was not handed to
        // another.
        thread = std::this_thread::get_id();
        return E_FAIL;  // a failing handler must not fail the setter
    }
    int invocations = 0;
    IAsyncOperation<T>* seen_operation = nullptr;
    // Starts as a value that no finished operation reports, so a handler that was not run cannot
    // pass for one that saw Completed or Error.
    AsyncStatus seen_status = AsyncStatus::Started;
    std::thread::id thread;
};

// A Completed handler that calls back into the operation, as handlers do to read the results.
template <typename T>
struct reentrant_handler final : comkit::implements<reentrant_handler<T>, IAsyncOperationCompletedHandler<T>> {
    // Nothing is asserted in here; the outcomes are stored, and the test examines them after
    // put_Completed has returned.
    HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<T>* operation, AsyncStatus status) noexcept override {
        seen_status = status;
        results = get_results(operation);
        // Tried while the first assignment is still in progress, to show that the operation counts
        // as assigned before it invokes the handler.
        second_assignment = operation->put_Completed(nullptr);
        return S_OK;
    }
    AsyncStatus seen_status = AsyncStatus::Started;
    slot_outcome results;
    // S_OK is the answer the test does not want, so a handler that never ran is noticed.
    HRESULT second_assignment = S_OK;
};

// Supplies finished operations to the tests. start_completed and start_failed script one answer
// and call the twin, and for_each_type repeats a test body for the result types in the table with
// T chosen at compile time.
class OperationObject : public WithHelperStatics {
protected:
    // Runs the twin of a row against one scripted answer and hands out its operation as T.
    template <typename T>
    comkit::com_ptr<IAsyncOperation<T>> start(const member_row& row, test_support::ScriptedAnswer answer) {
        // The answer must be scripted before the twin is called, because the operation is already
        // finished when the twin returns.
        rpc.answer(std::move(answer));
        const slot_outcome call = call_member(statics.get(), row, arguments.borrowed());
        // Holds for failing answers too: the twin itself succeeds, and the failure is kept in the
        // operation until someone asks for it.
        EXPECT_EQ(call.hr, S_OK);
        comkit::com_ptr<IAsyncOperation<T>> operation;
        // Asks for the interface by its IID instead of casting, so a twin that returns an
        // operation of another T gives null here and fails the expectation below.
        if (call.object) call.object->QueryInterface(comkit::iid_of<IAsyncOperation<T>>(), operation.put_void());
        EXPECT_TRUE(operation) << "the twin hands out an IAsyncOperation of its T";
        return operation;
    }
    template <typename T>
    comkit::com_ptr<IAsyncOperation<T>> start_completed(const member_row& row) {
        return start<T>(row, {S_OK, 0, std::u16string(row.response), {}});
    }
    template <typename T>
    comkit::com_ptr<IAsyncOperation<T>> start_failed(const member_row& row) {
        // The same response text as the completed case, so the non-zero code alone decides that
        // the operation ends in error.
        return start<T>(row, {S_OK, 0x20000004, std::u16string(row.response), {}});
    }

    template <typename Body>
    void for_each_type(Body&& body) {
        for (const operation_type& type : operation_types) {
            // Names the type and slot in the messages of failures inside the body; without it, the
            // types would be indistinguishable in a shared loop.
            SCOPED_TRACE(testing::Message() << "IAsyncOperation<" << type.type << ">, slot " << type.slot);
            const member_row& row = twin_at(type.slot);
            // Turns the row's runtime result_type into a tag whose nested type is T, so the
            // generic body is compiled once for each T. An ASSERT in a body leaves only that call
            // of the lambda, and the loop goes on with the next type.
            with_result_type(row.result, [&](auto tag) { body(tag, type, row); });
        }
    }

    // A member, not a local, because the calls merely borrow from it.
    standard_arguments arguments;
};

// Gives Started when the object has no IAsyncInfo or does not tell its status, which fails the
// comparison with Completed or Error.
AsyncStatus status_of(IUnknown* operation) {
    comkit::com_ptr<IAsyncInfo> info;
    AsyncStatus status = AsyncStatus::Started;
    if (SUCCEEDED(operation->QueryInterface(comkit::iid_of<IAsyncInfo>(), info.put_void()))) info->get_Status(&status);
    return status;
}

// Checks the interface set from both sides: what must be answered, and what must be refused with
// E_NOINTERFACE.
TEST_F(OperationObject, AnswersExactlyItsOwnInterfaces) {
    for_each_type([&](auto tag, const operation_type& type, const member_row& row) {
        using T = typename decltype(tag)::type;
        const auto operation = start_completed<T>(row);
        ASSERT_TRUE(operation);
        IUnknown* const object = operation.get();
        // Compares the IID the compiler takes from the header with the one written out in the
        // table. The queries below then use the written one, so the object is tested against the
        // table and not merely against its own header.
        EXPECT_EQ(text_of(comkit::iid_of<IAsyncOperation<T>>()), type.operation_iid)
            << "the header's IID of IAsyncOperation<T>";
        EXPECT_EQ(text_of(comkit::iid_of<IAsyncOperationCompletedHandler<T>>()), type.handler_iid)
            << "the handler's IID";
        EXPECT_EQ(query(object, iid_from(type.operation_iid)), S_OK) << "IAsyncOperation<T>";
        EXPECT_EQ(query(object, comkit::iid_of<IAsyncInfo>()), S_OK) << "IAsyncInfo";
        EXPECT_EQ(query(object, comkit::iid_of<IInspectable>()), S_OK) << "IInspectable";
        EXPECT_EQ(query(object, comkit::iid_of<IUnknown>()), S_OK) << "IUnknown";
        EXPECT_EQ(query(object, comkit::iid_of<IAgileObject>()), S_OK) << "IAgileObject";
        EXPECT_EQ(query(object, comkit::iid_of<IMarshal>()), S_OK) << "IMarshal";
        EXPECT_EQ(query(object, comkit::iid_of<IWeakReferenceSource>()), S_OK) << "IWeakReferenceSource";
        EXPECT_EQ(query(object, iid_from(type.handler_iid)), E_NOINTERFACE) << "its own handler's IID";
        EXPECT_EQ(query(object, comkit::iid_of<IActivationFactory>()), E_NOINTERFACE) << "IActivationFactory";
        // The parameterized interfaces differ only in T, so an IID mixed up between two types
        // would show here. With eight rows, each operation refuses seven others.
        for (const operation_type& other : operation_types) {
            if (other.slot == type.slot) continue;
            EXPECT_EQ(query(object, iid_from(other.operation_iid)), E_NOINTERFACE)
                << "IAsyncOperation<" << other.type << ">";
        }
        // COM identity: a query for IUnknown must give the same pointer whichever interface of the
        // object it starts from. Comparing the operation and info pointers themselves would prove
        // nothing, as they may differ.
        comkit::com_ptr<IUnknown> from_operation, from_info;
        operation->QueryInterface(comkit::iid_of<IUnknown>(), from_operation.put_void());
        const auto info = operation.template try_as<IAsyncInfo>();
        ASSERT_TRUE(info);
        info->QueryInterface(comkit::iid_of<IUnknown>(), from_info.put_void());
        EXPECT_EQ(from_operation.get(), from_info.get()) << "one identity";
    });
}

TEST_F(OperationObject, ReportsItsIidsClassNameTrustLevelAndId) {
    for_each_type([&](auto tag, const operation_type& type, const member_row& row) {
        using T = typename decltype(tag)::type;
        const auto operation = start_completed<T>(row);
        ASSERT_TRUE(operation);
        const std::vector<IID> iids = iids_of(operation.get());
        // GetIids reports less than QueryInterface answers: IAgileObject, IMarshal and
        // IWeakReferenceSource are supported, as the test above shows, but are not listed.
        ASSERT_EQ(iids.size(), 2u);
        EXPECT_EQ(text_of(iids[0]), type.operation_iid) << "IAsyncOperation<T> first";
        EXPECT_EQ(iids[1], comkit::iid_of<IAsyncInfo>()) << "then IAsyncInfo";
        EXPECT_EQ(class_name_of(operation.get()), type.class_name) << printable(class_name_of(operation.get()));
        // Starts at a level other than the expected one, so a call that returns S_OK without
        // writing is caught. The id below starts at 0 for the same reason.
        TrustLevel trust = FullTrust;
        EXPECT_EQ(operation->GetTrustLevel(&trust), S_OK);
        EXPECT_EQ(trust, BaseTrust);
        const auto info = operation.template try_as<IAsyncInfo>();
        ASSERT_TRUE(info);
        UINT32 id = 0;
        EXPECT_EQ(info->get_Id(&id), S_OK);
        EXPECT_EQ(id, 1u);
        // A null out pointer must be refused by each getter, and by GetResults and get_Completed
        // as well, instead of being written through.
        EXPECT_EQ(info->get_Id(nullptr), E_POINTER);
        EXPECT_EQ(info->get_Status(nullptr), E_POINTER);
        EXPECT_EQ(info->get_ErrorCode(nullptr), E_POINTER);
        EXPECT_EQ(operation->GetResults(nullptr), E_POINTER);
        EXPECT_EQ(operation->get_Completed(nullptr), E_POINTER);
    });
}

TEST_F(OperationObject, HandlerRunsOnceAtOnceOnTheSettersThreadWithTheStatus) {
    // The handler's timing must not depend on the outcome, so the whole check runs for both; only
    // the status it receives differs.
    for (const bool fails : {false, true}) {
        for_each_type([&](auto tag, const operation_type&, const member_row& row) {
            using T = typename decltype(tag)::type;
            SCOPED_TRACE(fails ? "failed body" : "completed body");
            const auto operation = fails ? start_failed<T>(row) : start_completed<T>(row);
            ASSERT_TRUE(operation);
            const auto handler = comkit::make_self<recording_handler<T>>();
            // recording_handler returns E_FAIL, yet the setter must answer S_OK. The operation is
            // already finished, so the call to the handler happens inside this statement.
            EXPECT_EQ(operation->put_Completed(handler.get()), S_OK) << "what the handler returns is its own";
            EXPECT_EQ(handler->invocations, 1) << "invoked before the setter returns";
            EXPECT_EQ(handler->seen_operation, operation.get());
            EXPECT_EQ(handler->seen_status, fails ? AsyncStatus::Error : AsyncStatus::Completed);
            EXPECT_EQ(handler->thread, std::this_thread::get_id());
            // Reading the property back must succeed and give null: the handler has been called,
            // and keeping it would hold a reference that no longer has a use.
            comkit::com_ptr<IAsyncOperationCompletedHandler<T>> stored;
            EXPECT_EQ(operation->get_Completed(stored.put()), S_OK);
            EXPECT_FALSE(stored) << "a finished operation keeps no handler";

            // A separate object, so that a wrong call of the new handler and a repeated call of
            // the old one can be told apart by their counts.
            const auto second = comkit::make_self<recording_handler<T>>();
            EXPECT_EQ(operation->put_Completed(second.get()), E_ILLEGAL_DELEGATE_ASSIGNMENT);
            EXPECT_EQ(second->invocations, 0) << "the second handler is not invoked";
            EXPECT_EQ(handler->invocations, 1) << "nor the first again";
        });
    }
}

// The handler runs with the operation's lock released, so it may call the operation.
TEST_F(OperationObject, HandlerMayCallBackIntoTheOperation) {
    for_each_type([&](auto tag, const operation_type&, const member_row& row) {
        using T = typename decltype(tag)::type;
        const auto operation = start_completed<T>(row);
        ASSERT_TRUE(operation);
        // Reads the results and assigns again from inside Invoke; both would hang or fail if the
        // operation were not ready for calls at that moment.
        const auto handler = comkit::make_self<reentrant_handler<T>>();
        EXPECT_EQ(operation->put_Completed(handler.get()), S_OK);
        EXPECT_EQ(handler->seen_status, AsyncStatus::Completed);
        EXPECT_EQ(handler->results.hr, S_OK);
        // Strings are compared by text, and numbers and enumerations by number. The subscriptions
        // type has no value to compare, since its result is null, so only its HRESULT is checked.
        if (row.result == result_type::string) {
            EXPECT_EQ(handler->results.text, row.text);
        } else if (row.result != result_type::subscriptions) {
            EXPECT_EQ(handler->results.number, row.number);
        }
        EXPECT_EQ(handler->second_assignment, E_ILLEGAL_DELEGATE_ASSIGNMENT) << "assigned already, from inside";
    });
}

// What counts is the act of assigning, not whether there was a handler: null uses up the single
// assignment.
TEST_F(OperationObject, AssignmentAfterANullHandlerIsASecondAssignment) {
    for_each_type([&](auto tag, const operation_type&, const member_row& row) {
        using T = typename decltype(tag)::type;
        const auto operation = start_completed<T>(row);
        ASSERT_TRUE(operation);
        // The first assignment succeeds although there is nothing to call.
        EXPECT_EQ(operation->put_Completed(nullptr), S_OK);
        const auto handler = comkit::make_self<recording_handler<T>>();
        EXPECT_EQ(operation->put_Completed(handler.get()), E_ILLEGAL_DELEGATE_ASSIGNMENT);
        EXPECT_EQ(handler->invocations, 0);
        // Null is no exception the second time either, so the property cannot be cleared to make
        // room for another handler.
        EXPECT_EQ(operation->put_Completed(nullptr), E_ILLEGAL_DELEGATE_ASSIGNMENT);
    });
}

TEST_F(OperationObject, SecondGetResultsHandsOverOnlyStringsAndObjects) {
    for_each_type([&](auto tag, const operation_type&, const member_row& row) {
        using T = typename decltype(tag)::type;
        const auto operation = start_completed<T>(row);
        ASSERT_TRUE(operation);
        // The two reads use the same operation, because the difference between first and second is
        // what is tested.
        const slot_outcome first = get_results(operation.get());
        const slot_outcome second = get_results(operation.get());
        ASSERT_EQ(first.hr, S_OK);
        ASSERT_EQ(second.hr, S_OK) << "a later read succeeds as well";
        switch (row.result) {
            // Reading moves the string out. The second read still succeeds, but its HSTRING is
            // null, which is how the runtime represents an empty string.
            case result_type::string:
                EXPECT_EQ(first.text, row.text);
                EXPECT_TRUE(second.null) << "the string was handed over: then the empty string";
                break;
            case result_type::subscriptions:
                EXPECT_TRUE(first.null) << "GetSubscriptions yields null";
                EXPECT_TRUE(second.null);
                break;
            // Numbers and enumerations are copied out, so the operation still has them for the
            // next read.
            default:
                EXPECT_EQ(first.number, row.number);
                EXPECT_EQ(second.number, row.number) << "the same value on every read";
        }
    });
}

TEST_F(OperationObject, FailureIsRaisedAgainOnEveryRead) {
    for_each_type([&](auto tag, const operation_type&, const member_row& row) {
        using T = typename decltype(tag)::type;
        const auto operation = start_failed<T>(row);
        ASSERT_TRUE(operation);
        // The second read shows that the first did not use up the failure: both the HRESULT and
        // the error details must come back anew.
        for (int read = 1; read <= 2; ++read) {
            SCOPED_TRACE(testing::Message() << "read " << read);
            const slot_outcome results = get_results(operation.get());
            EXPECT_EQ(results.hr, E_FAIL) << hex(results.hr);
            test_support::expect_error(results.error, u"PackageNotInstalledError", E_FAIL);
            // What a failed read leaves in the out slot depends on T. Strings and objects are set
            // to null, so that a caller who releases the slot does no harm; a numeric slot still
            // holds the value it had before the call.
            if (row.result == result_type::string || row.result == result_type::subscriptions) {
                EXPECT_TRUE(results.null && !results.kept_sentinel) << "a String or object slot is null";
            } else {
                EXPECT_TRUE(results.kept_sentinel) << "a numeric slot is written only on success";
            }
            const auto info = operation.template try_as<IAsyncInfo>();
            ASSERT_TRUE(info);
            // Starts as success so that E_FAIL can come only from the operation. get_ErrorCode
            // itself returns S_OK, as reading the code is not a failure.
            HRESULT code = S_OK;
            EXPECT_EQ(info->get_ErrorCode(&code), S_OK);
            EXPECT_EQ(code, E_FAIL) << hex(code);
        }
    });
}

// Cancel comes too late to turn a finished operation into a canceled one, and Close must not throw
// its results away: status, code and results are all read after both calls.
TEST_F(OperationObject, CancelAndCloseOnAFinishedOperationChangeNothing) {
    for (const bool fails : {false, true}) {
        for_each_type([&](auto tag, const operation_type&, const member_row& row) {
            using T = typename decltype(tag)::type;
            SCOPED_TRACE(fails ? "failed body" : "completed body");
            const auto operation = fails ? start_failed<T>(row) : start_completed<T>(row);
            ASSERT_TRUE(operation);
            const auto info = operation.template try_as<IAsyncInfo>();
            ASSERT_TRUE(info);
            EXPECT_EQ(info->Cancel(), S_OK);
            EXPECT_EQ(info->Close(), S_OK);
            EXPECT_EQ(status_of(operation.get()), fails ? AsyncStatus::Error : AsyncStatus::Completed);
            // S_FALSE is neither of the two expected codes, so an unwritten value fails in both
            // rounds.
            HRESULT code = S_FALSE;
            EXPECT_EQ(info->get_ErrorCode(&code), S_OK);
            EXPECT_EQ(code, fails ? E_FAIL : S_OK) << hex(code);
            // Takes whatever error details the earlier calls left on the thread, so that the read
            // below starts without them.
            take_error_details();
            const slot_outcome results = get_results(operation.get());
            EXPECT_EQ(results.hr, fails ? E_FAIL : S_OK) << hex(results.hr);
            // The value is compared only after success. The subscriptions type is left out here
            // and below, having no value beyond its HRESULT.
            if (!fails && row.result != result_type::string && row.result != result_type::subscriptions) {
                EXPECT_EQ(results.number, row.number);
            }
            if (!fails && row.result == result_type::string) {
                EXPECT_EQ(results.text, row.text);
            }
        });
    }
}

// Needs exact control over who holds a reference, so the test drops its strong references one at a
// time and asks the weak reference, and then the library, after each stage.
TEST_F(OperationObject, WeakReferenceResolvesWhileTheOperationLivesAndKeepsTheLibrary) {
    for_each_type([&](auto tag, const operation_type&, const member_row& row) {
        using T = typename decltype(tag)::type;
        auto operation = start_completed<T>(row);
        ASSERT_TRUE(operation);
        comkit::com_ptr<IWeakReference> weak;
        {
            // Confined to a block because this is a strong reference to the operation, which would
            // otherwise keep it alive past the reset below.
            const auto source = operation.template try_as<IWeakReferenceSource>();
            ASSERT_TRUE(source);
            ASSERT_EQ(source->GetWeakReference(weak.put()), S_OK);
        }
        ASSERT_TRUE(weak);
        comkit::com_ptr<IInspectable> resolved;
        EXPECT_EQ(weak->Resolve(comkit::iid_of<IAsyncInfo>(), resolved.put()), S_OK);
        EXPECT_TRUE(resolved) << "the operation is alive";
        // Resolve handed out a strong reference. Both it and the operation pointer must go before
        // the object can die.
        resolved.reset();
        operation.reset();
        // An object that is gone is not an error: Resolve still returns S_OK and signals it with a
        // null pointer, so a caller has to test the pointer.
        EXPECT_EQ(weak->Resolve(comkit::iid_of<IAsyncInfo>(), resolved.put()), S_OK);
        EXPECT_FALSE(resolved) << "the operation is gone";
        // The statics factory lives as well; only the weak reference is left once it goes.
        statics.reset();
        // The library must stay loaded while the weak reference exists, because the code that
        // would run on its release is inside it. The answer changes to S_OK once it is released.
        EXPECT_EQ(can_unload_now(), S_FALSE) << "a weak reference is an object of the component";
        weak.reset();
        EXPECT_EQ(can_unload_now(), S_OK);
        // The next type's twin is called through statics, so it must be activated again before the
        // loop goes on.
        statics = factory_of<sdk::ISystemPropertiesHelperNativeStatics>(helper_class);
    });
}

}  // namespace
}  // namespace abi_tests
