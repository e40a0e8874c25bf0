// The scripted fake RPC client that the component's tests talk to: what it records, what it
// answers, how its factories behave, and that it holds up under many threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ZVRpcClient_Native.h"
#include "comkit/failure.h"
#include "fake_rpc_client.h"
#include "leak_check.h"
#include "mta_usage.h"
#include "roapi.h"
#include "test_objects.h"

namespace kit_tests {
namespace {

using ABI::ZVRpcClient_Native::IRpcClientStatics;
using comkit::com_ptr;
using comkit::hstring;
using test_support::FactoryKind;
using test_support::FakeRpcClient;
using test_support::RecordedCall;
using test_support::ScriptedAnswer;
using namespace std::string_view_literals;

// Goes through RoGetActivationFactory as a real client would, asking directly for interface I.
// This needs a COM apartment, which is why the fixtures hold an MtaUsage. A failure is recorded
// but does not stop the test, and the returned pointer is then null.
template <typename I = IRpcClientStatics>
com_ptr<I> activate() {
    const hstring name(RuntimeClass_ZVRpcClient_Native_RpcClient);
    com_ptr<I> factory;
    EXPECT_EQ(RoGetActivationFactory(name.get(), comkit::iid_of<I>(), factory.put_void()), S_OK);
    return factory;
}

// Keeps the three results of one call together, so that a test can check the HRESULT and the two
// outputs separately.
struct Reply {
    HRESULT hr = S_OK;
    INT32 code = 0;
    hstring response;
};

// Endpoint and service are fixed, so tests vary only the command id and the request. The string
// objects live until SendCommand has returned, as only their handles are passed. Makes no
// assertion of its own, because some tests expect a failure.
Reply send(const com_ptr<IRpcClientStatics>& statics, UINT32 id = 1, std::u16string_view request = u"{}") {
    const hstring endpoint(u"endpoint"), service(u"SystemPropertiesService"), text(request);
    Reply reply;
    reply.hr = statics->SendCommand(endpoint.get(), service.get(), id, text.get(), reply.response.put(), &reply.code);
    return reply;
}

// The order of the members matters: mta is constructed before the fake and destroyed after it, so
// the fake exists only while the apartment does.
class FakeRpc : public test_support::LeakCheckedTest {
protected:
    MtaUsage mta;
    FakeRpcClient rpc;
};

TEST_F(FakeRpc, RecordsEveryUnitOfEveryArgument) {
    struct Case {
        const char* name;
        std::u16string_view endpoint, service, request;
        UINT32 id;
    };
    // The sv suffix keeps the length of literals with embedded NULs: a\0b has 3 units, where a
    // conversion from a plain pointer would stop after the first. Lone surrogates are not valid
    // UTF-16 and would be changed by any conversion on the way. The ids cover 0 and the largest
    // UINT32.
    const Case cases[] = {
        {"plain", u"local", u"SystemPropertiesService", u"{\"key\":1}", 7},
        {"embedded NULs", u"a\0b"sv, u"\0"sv, u"{\"v\":\"\0\"}"sv, 0},
        {"lone surrogates", u"\xD800", u"x\xDC00y", u"\xDBFF", 0xFFFFFFFFu},
        {"empty strings", u"", u"", u"", 12},
    };
    const auto statics = activate();
    std::vector<RecordedCall> expected;
    for (const Case& c : cases) {
        const hstring endpoint(c.endpoint), service(c.service), request(c.request);
        hstring response;
        INT32 code = -1;
        EXPECT_EQ(statics->SendCommand(endpoint.get(), service.get(), c.id, request.get(), response.put(), &code), S_OK)
            << c.name;
        // Built as owned strings, in the order of the calls, so that position i below means case
        // i.
        expected.push_back({std::u16string(c.endpoint), std::u16string(c.service), c.id, std::u16string(c.request)});
    }
    const auto calls = rpc.calls();
    // Stops the test on a wrong count, because the loop below uses one index for calls, expected
    // and cases.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].endpoint, expected[i].endpoint) << cases[i].name;
        EXPECT_EQ(calls[i].service, expected[i].service) << cases[i].name;
        EXPECT_EQ(calls[i].command_id, expected[i].command_id) << cases[i].name;
        EXPECT_EQ(calls[i].request, expected[i].request) << cases[i].name;
    }
}

TEST_F(FakeRpc, RecordsAFastPassRequestAsItsText) {
    static constexpr char16_t text[] = u"{\"fast\":true}";
    HSTRING_HEADER header{};
    HSTRING request = nullptr;
    // A string reference copies nothing: text and header must outlive the handle, and the handle
    // is not deleted. The length 13 leaves out the terminator, which must still follow the text.
    ASSERT_EQ(WindowsCreateStringReference(comkit::as_wcstr(text), 13, &header, &request), S_OK);
    const hstring endpoint(u"e"), service(u"s");
    hstring response;
    INT32 code = 0;
    // The factory is a temporary that lives to the end of this statement, and so through the call.
    ASSERT_EQ(activate()->SendCommand(endpoint.get(), service.get(), 3, request, response.put(), &code), S_OK);
    ASSERT_EQ(rpc.calls().size(), 1u);
    EXPECT_EQ(rpc.calls()[0].request, u"{\"fast\":true}");
}

TEST_F(FakeRpc, AnswersInOrderThenByDefault) {
    // Three answers are queued, one of them in the full form. The codes 5 and -3 arrive together
    // with S_OK: the result code is data of the reply and does not make the call fail.
    rpc.answer(0, u"{\"first\":1}");
    rpc.answer({S_OK, 5, u"{\"second\":2}", {}});
    rpc.answer(-3, u"");
    struct Expected {
        INT32 code;
        std::u16string_view response;
    };
    // The last two rows come after the queue has run dry. There are two of them because the
    // default must not be used up by the first call that gets it.
    const Expected expected[] = {{0, u"{\"first\":1}"}, {5, u"{\"second\":2}"}, {-3, u""}, {0, u"{}"}, {0, u"{}"}};
    const auto statics = activate();
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Reply reply = send(statics);
        EXPECT_EQ(reply.hr, S_OK) << "answer " << i;
        EXPECT_EQ(reply.code, expected[i].code) << "answer " << i;
        EXPECT_EQ(reply.response.view(), expected[i].response) << "answer " << i;
    }
    // Changing the default takes effect on the next call, even though the old one has already been
    // given out.
    rpc.answer_by_default({S_OK, 9, u"[]", {}});
    const Reply reply = send(statics);
    EXPECT_EQ(reply.code, 9) << "the new default";
    EXPECT_EQ(reply.response.view(), u"[]") << "the new default";
}

TEST_F(FakeRpc, AnEmptyResponseIsTheNullHandle) {
    rpc.answer(0, u"");
    // WinRT represents the empty string by a null HSTRING, so null is a valid response here and no
    // sign of a failure.
    EXPECT_EQ(send(activate()).response.get(), nullptr);
}

TEST_F(FakeRpc, AFailingAnswerOriginatesItsMessage) {
    // The code 4 and the response are scripted only to show that they are held back: with a
    // failing HRESULT the caller sees 0 and a null string.
    rpc.answer({HRESULT_FROM_WIN32(RPC_S_CALL_FAILED), 4, u"{\"ignored\":1}", u"the pipe broke"});
    const Reply reply = send(activate());
    EXPECT_EQ(reply.hr, HRESULT_FROM_WIN32(RPC_S_CALL_FAILED));
    EXPECT_EQ(reply.response.get(), nullptr) << "no response with a failure";
    EXPECT_EQ(reply.code, 0) << "no result code with a failure";
    com_ptr<IRestrictedErrorInfo> info;
    // SendCommand runs on this thread, so the error object it originated can be picked up from
    // here. Reading it also removes it from the thread.
    ASSERT_EQ(GetRestrictedErrorInfo(info.put()), S_OK);
    ASSERT_TRUE(info);
    comkit::unique_bstr description, restricted, capability;
    HRESULT error = S_OK;
    ASSERT_EQ(info->GetErrorDetails(description.put(), &error, restricted.put(), capability.put()), S_OK);
    EXPECT_EQ(error, HRESULT_FROM_WIN32(RPC_S_CALL_FAILED));
    EXPECT_EQ(restricted.view(), u"the pipe broke");
}

TEST_F(FakeRpc, NullResultSlotsAreRefusedAndNotRecorded) {
    const auto statics = activate();
    const hstring endpoint(u"e"), service(u"s"), request(u"{}");
    hstring response;
    INT32 code = 0;
    EXPECT_EQ(statics->SendCommand(endpoint.get(), service.get(), 1, request.get(), nullptr, &code), E_POINTER);
    EXPECT_EQ(statics->SendCommand(endpoint.get(), service.get(), 1, request.get(), response.put(), nullptr),
              E_POINTER);
    EXPECT_TRUE(rpc.calls().empty());
}

TEST_F(FakeRpc, EveryActivationMakesANewFactory) {
    EXPECT_EQ(rpc.activations(), 0);
    // The count is compared with a starting value instead of zero, so the test does not depend on
    // objects that were alive before it.
    const std::int64_t before = FakeRpcClient::live_objects();
    const auto first = activate();
    const auto second = activate<IActivationFactory>();
    EXPECT_EQ(rpc.activations(), 2);
    // The two pointers have different interface types, so only their identities can tell whether
    // there is one object or two.
    EXPECT_NE(identity_of(first), identity_of(second));
    EXPECT_EQ(FakeRpcClient::live_objects(), before + 2) << "the fake counts its factories";
}

TEST_F(FakeRpc, FactoriesAreAgileOrNotAsScripted) {
    struct Case {
        FactoryKind kind;
        const char* kind_name;
        const char* interface_name;
        IID iid;
        bool answered;
    };
    // Agility shows in two interfaces, IAgileObject and IMarshal, and the non-agile kind must
    // refuse both while it still answers the class's own interfaces. Even the agile kind refuses
    // IWeakReferenceSource.
    const Case cases[] = {
        {FactoryKind::agile, "agile", "IAgileObject", comkit::iid_of<IAgileObject>(), true},
        {FactoryKind::agile, "agile", "IMarshal", comkit::iid_of<IMarshal>(), true},
        {FactoryKind::agile, "agile", "IActivationFactory", comkit::iid_of<IActivationFactory>(), true},
        {FactoryKind::agile, "agile", "IRpcClientStatics", comkit::iid_of<IRpcClientStatics>(), true},
        {FactoryKind::agile, "agile", "IInspectable", comkit::iid_of<IInspectable>(), true},
        {FactoryKind::agile, "agile", "IWeakReferenceSource", comkit::iid_of<IWeakReferenceSource>(), false},
        {FactoryKind::non_agile, "non-agile", "IAgileObject", comkit::iid_of<IAgileObject>(), false},
        {FactoryKind::non_agile, "non-agile", "IMarshal", comkit::iid_of<IMarshal>(), false},
        {FactoryKind::non_agile, "non-agile", "IActivationFactory", comkit::iid_of<IActivationFactory>(), true},
        {FactoryKind::non_agile, "non-agile", "IRpcClientStatics", comkit::iid_of<IRpcClientStatics>(), true},
    };
    for (const Case& c : cases) {
        // Set before activating, so that the factory made on the next line is of this kind.
        rpc.set_factory_kind(c.kind);
        // Asks for IUnknown only, so that activation succeeds for both kinds and the interface in
        // question is first asked for below.
        const auto factory = activate<IUnknown>();
        com_ptr<IUnknown> answer;
        EXPECT_EQ(factory->QueryInterface(c.iid, answer.put_void()), c.answered ? S_OK : E_NOINTERFACE)
            << c.kind_name << " factory asked for " << c.interface_name;
        EXPECT_EQ(static_cast<bool>(answer), c.answered) << c.kind_name << " factory asked for " << c.interface_name;
    }
}

// Does not call set_factory_kind, so the answer shows the kind a fake starts with.
TEST_F(FakeRpc, FactoriesAreAgileUnlessToldOtherwise) { EXPECT_TRUE(activate<IUnknown>().try_as<IAgileObject>()); }

TEST_F(FakeRpc, FactoriesNameTheClassAndMakeNoInstances) {
    const auto factory = activate<IActivationFactory>();
    hstring name;
    ASSERT_EQ(factory->GetRuntimeClassName(name.put()), S_OK);
    EXPECT_EQ(name.view(), RuntimeClass_ZVRpcClient_Native_RpcClient);
    com_ptr<IInspectable> instance;
    // The class offers only its static interface; asking for an instance fails and leaves the slot
    // null.
    EXPECT_EQ(factory->ActivateInstance(instance.put()), E_NOTIMPL);
    EXPECT_FALSE(instance);
}

// The hook runs before the answer is taken and with no lock held: it may script the answer.
TEST_F(FakeRpc, TheSendHookRunsBeforeAnsweringWithoutTheLock) {
    int ran = 0;
    // The hook calls calls() and answer() on the same fake, which would get stuck if the fake held
    // its lock meanwhile. Captures by reference are fine because the hook runs inside the call to
    // send below. Nothing else is queued, so without the hook's answer the code would be the
    // default 0 and not 17.
    rpc.on_send([&] {
        ++ran;
        EXPECT_EQ(rpc.calls().size(), 1u) << "the call is recorded before the hook runs";
        rpc.answer(17, u"{\"from\":\"hook\"}");
    });
    const Reply reply = send(activate());
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(reply.code, 17);
    EXPECT_EQ(reply.response.view(), u"{\"from\":\"hook\"}");
}

TEST_F(FakeRpc, AFailingHookFailsTheCall) {
    // The exception must not cross the COM boundary; the caller sees it as E_INVALIDARG.
    rpc.on_send([] { throw std::invalid_argument("refused by the test"); });
    EXPECT_EQ(send(activate()).hr, E_INVALIDARG);
}

// The fixture already holds one fake, so this constructor is the second and has to throw.
TEST_F(FakeRpc, OnlyOneFakeAtATime) { EXPECT_THROW(FakeRpcClient second, std::logic_error); }

// Many threads calling one factory at once: every call is recorded once and every queued answer
// is given exactly once.
TEST_F(FakeRpc, ManyThreadsAtOnce) {
    constexpr int kThreads = 8, kCallsEach = 100;
    // Queues 800 answers with the distinct codes 0 to 799, so that each answer can be recognised
    // by its code alone.
    for (int i = 0; i < kThreads * kCallsEach; ++i) rpc.answer(i, u"{}");
    std::atomic<int> hooks{0};
    // Relaxed order is enough: the counter guards no other data, and it is read only after all
    // threads have been joined.
    rpc.on_send([&] { hooks.fetch_add(1, std::memory_order_relaxed); });
    const auto statics = activate();
    // One list for each thread, sized before any thread starts. Each thread appends only to its
    // own list, so no lock is needed.
    std::vector<std::vector<INT32>> codes(kThreads);
    {
        // Declared before the threads, so it is destroyed after them. The block ends by joining
        // each jthread, and what they wrote can then be read without a lock.
        std::latch start(kThreads);
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value, because the loop variable changes while the
            // threads run.
            threads.emplace_back([&, t] {
                // Holds each thread until all eight have arrived, so that the calls really
                // overlap.
                start.arrive_and_wait();
                for (int i = 0; i < kCallsEach; ++i) {
                    // Each call gets its own id: thread 7 with its call 99 sends 7 * 100 + 99 =
                    // 799, and the ids fill 0 to 799 without a gap.
                    const Reply reply = send(statics, static_cast<UINT32>(t * kCallsEach + i));
                    EXPECT_EQ(reply.hr, S_OK);
                    codes[t].push_back(reply.code);
                }
            });
        }
    }
    // A set drops duplicates, so it reaches 800 entries only if no code came twice. A call that
    // found the queue empty would get the default code 0 and make the set smaller too.
    std::set<INT32> answered;
    for (const auto& each : codes) answered.insert(each.begin(), each.end());
    EXPECT_EQ(answered.size(), static_cast<std::size_t>(kThreads * kCallsEach)) << "an answer was given twice";
    // The same reasoning for the recorded calls: 800 different ids mean that none was lost or
    // overwritten.
    std::set<UINT32> recorded;
    for (const RecordedCall& call : rpc.calls()) recorded.insert(call.command_id);
    EXPECT_EQ(recorded.size(), static_cast<std::size_t>(kThreads * kCallsEach)) << "a call was lost";
    EXPECT_EQ(hooks.load(), kThreads * kCallsEach);
}

// Passes the kind to the constructor instead of setting it afterwards, so it applies from the
// first activation on.
class FakeRpcStartingNonAgile : public test_support::LeakCheckedTest {
protected:
    MtaUsage mta;
    FakeRpcClient rpc{FactoryKind::non_agile};
};

TEST_F(FakeRpcStartingNonAgile, TheFirstFactoryIsNotAgile) {
    EXPECT_FALSE(activate<IUnknown>().try_as<IAgileObject>());
}

// A component keeps agile factories across tests: they must answer for the current fake.
class FakeRpcLifetime : public test_support::LeakCheckedTest {
protected:
    // There is no fake in this fixture. The test creates its fakes itself, one after the other,
    // since two cannot exist at once.
    MtaUsage mta;
};

TEST_F(FakeRpcLifetime, AFactoryAnswersForWhicheverFakeIsCurrent) {
    com_ptr<IRpcClientStatics> kept;
    {
        // This fake ends with the block while the factory obtained from it is kept, which gives
        // the state that the next check needs.
        FakeRpcClient first;
        kept = activate();
        first.answer(1, u"{\"first\":true}");
        EXPECT_EQ(send(kept).code, 1);
    }
    EXPECT_EQ(send(kept).hr, HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)) << "with no fake current";
    // Can be constructed only because the first fake is gone. No new activation follows, so the
    // answers below must come through the old factory.
    FakeRpcClient second;
    second.answer(2, u"{\"second\":true}");
    const Reply reply = send(kept, 42);
    EXPECT_EQ(reply.code, 2) << "the kept factory answers from the current script";
    ASSERT_EQ(second.calls().size(), 1u) << "and records into it";
    EXPECT_EQ(second.calls()[0].command_id, 42u);
    EXPECT_EQ(second.activations(), 0) << "a kept factory is no new activation";
}

}  // namespace
}  // namespace kit_tests
