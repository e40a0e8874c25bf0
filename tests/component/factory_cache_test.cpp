// The process-wide cache of the exchange's platform factories.
#include <atomic>
#include <barrier>
#include <latch>
#include <thread>

#include "channel/factory_activation.h"
#include "channel/factory_cache.h"
#include "ZVRpcClient_Native.h"
#include "component_test.h"
#include "operations/operations.h"
#include "platform_testing.h"
#include "roapi.h"

namespace component_tests {
namespace {

namespace ops = sysprops::operations;
namespace channel = sysprops::channel;
using test_support::FactoryKind;
using test_support::FakeRpcClient;

// Tests here count activations and live objects of the fake client, and look into the component's
// slots directly.
class FactoryCache : public ComponentTest {
protected:
    arguments args;

    // A fake whose every answer satisfies SetKey and GetVersion.
    static void answer_everything(FakeRpcClient& rpc) {
        rpc.answer_by_default({S_OK, 0, u"{\"result\":{\"setOperationOkay\":true,\"getVersion\":\"1.0\"}}", {}});
    }
};

constexpr int commands = 5;

// SetKey is used because it both writes a member and reads an answer, and so needs all four
// factories.
TEST_F(FactoryCache, AgileFactoriesAreActivatedOnce) {
    FakeRpcClient rpc(FactoryKind::agile);
    answer_everything(rpc);
    // Starts the platform's call counts afresh, so that the four activations expected below are
    // those of the commands alone.
    PlatformTest_ClearFaults();
    for (int i = 0; i < commands; ++i) {
        EXPECT_EQ(run([&] { ops::SetKey(args.first); }).hr, S_OK) << "command " << i;
    }
    EXPECT_EQ(rpc.activations(), 1) << "the RPC client's factory";
    // The RPC client, the JSON object factory and statics, and the JSON value statics.
    EXPECT_EQ(PlatformTest_CallCount(PlatformFault_Activation), 4u) << "activations of all four slots";
    EXPECT_TRUE(channel::rpc_client_statics_slot.holds_factory());
    EXPECT_TRUE(channel::json_object_factory_slot.holds_factory());
    EXPECT_TRUE(channel::json_object_statics_slot.holds_factory());
    EXPECT_TRUE(channel::json_value_statics_slot.holds_factory());
    EXPECT_EQ(rpc.calls().size(), std::size_t(commands));
}

// A factory that is not agile is bound to its context, so it must not be kept in a slot that
// serves the whole process. Each command activates one and lets it go.
TEST_F(FactoryCache, NonAgileFactoriesAreActivatedForEveryCommand) {
    FakeRpcClient rpc(FactoryKind::non_agile);
    answer_everything(rpc);
    // Taken once the fake is in place, so that later differences come from the factories that
    // commands activate.
    const std::int64_t idle = FakeRpcClient::live_objects();
    for (int i = 0; i < commands; ++i) {
        EXPECT_EQ(run([] { ops::GetVersion(); }).hr, S_OK) << "command " << i;
        EXPECT_EQ(rpc.activations(), i + 1) << "command " << i;
        EXPECT_EQ(FakeRpcClient::live_objects(), idle) << "command " << i << ": its factory was kept";
    }
    EXPECT_FALSE(channel::rpc_client_statics_slot.holds_factory());
}

// Stands in for the RPC client's registration: it hands out factories made beforehand, and
// only once both racing threads have asked, so that both activate before either fills the slot.
struct racing_activation {
    // The members are static because the registration accepts a plain function pointer, which
    // carries no state.
    static inline std::barrier<>* both_asked = nullptr;
    static inline comkit::com_ptr<IActivationFactory> prepared[2];
    static inline std::atomic<int> handed_out{0};

    static HRESULT WINAPI get_factory(HSTRING, IActivationFactory** factory) {
        *factory = nullptr;
        // The atomic increment gives the two threads different indexes, so they never detach the
        // same prepared factory.
        const int index = handed_out.fetch_add(1);
        // This return must come before the barrier: a third caller would wait there for a partner
        // that never arrives.
        if (index >= 2) return E_UNEXPECTED;  // a third activation: the slot was not used
        // Neither thread gets a factory until the other has asked too, so neither can find the
        // slot already filled.
        both_asked->arrive_and_wait();
        *factory = prepared[index].detach();
        return S_OK;
    }
};

// Both threads activate, one factory ends up in the slot, and the live object count shows that the
// loser was released.
TEST_F(FactoryCache, RacingFirstExchangesKeepOneFactoryAndReleaseTheOther) {
    FakeRpcClient rpc(FactoryKind::agile);
    answer_everything(rpc);
    const std::int64_t idle = FakeRpcClient::live_objects();
    const comkit::hstring name{std::u16string_view(RuntimeClass_ZVRpcClient_Native_RpcClient)};
    // The factories are made while the fake's own registration still answers. Once get_factory is
    // registered below, the same request would end up there.
    for (auto& factory : racing_activation::prepared) {
        ASSERT_EQ(RoGetActivationFactory(name.get(), comkit::iid_of<IActivationFactory>(), factory.put_void()), S_OK);
    }
    ASSERT_EQ(FakeRpcClient::live_objects(), idle + 2) << "each activation makes a factory of its own";
    std::barrier<> both_asked(2);
    racing_activation::both_asked = &both_asked;
    racing_activation::handed_out = 0;
    HSTRING names[] = {name.get()};
    PFNGETACTIVATIONFACTORY callbacks[] = {&racing_activation::get_factory};
    RO_REGISTRATION_COOKIE cookie = nullptr;
    ASSERT_EQ(RoRegisterActivationFactories(names, callbacks, 1, &cookie), S_OK);

    // Starting from E_FAIL makes a thread that stores no result show up as a failure. Each thread
    // writes only its own element, so no lock is needed.
    HRESULT results[2] = {E_FAIL, E_FAIL};
    {
        // Leaving the block joins both threads, so the results are complete when they are read,
        // and the local barrier outlives its users.
        std::jthread first([&] { results[0] = run([] { ops::GetVersion(); }).hr; });
        std::jthread second([&] { results[1] = run([] { ops::GetVersion(); }).hr; });
    }
    EXPECT_EQ(results[0], S_OK);
    EXPECT_EQ(results[1], S_OK);
    EXPECT_EQ(racing_activation::handed_out.load(), 2) << "both threads activated";
    EXPECT_TRUE(channel::rpc_client_statics_slot.holds_factory());
    EXPECT_EQ(FakeRpcClient::live_objects(), idle + 1) << "the slot's factory lives on, the other was released";

    // Had the slot been bypassed, this command would be the third to ask and would fail with
    // E_UNEXPECTED.
    EXPECT_EQ(run([] { ops::GetVersion(); }).hr, S_OK) << "a later command runs on the slot's factory";
    EXPECT_EQ(racing_activation::handed_out.load(), 2) << "no activation for the later command";
    EXPECT_EQ(rpc.calls().size(), 3u);

    // Both prepared factories are spent, so the callback must go before anything else activates
    // this class. The slot still holds the surviving factory, which the next line releases.
    RoRevokeActivationFactories(cookie);
    channel::release_cached_factories();
    EXPECT_EQ(FakeRpcClient::live_objects(), idle) << "released with the cache";
}

TEST_F(FactoryCache, ReleaseLeavesAFactoryInUseAndTheNextExchangeFillsTheSlotAgain) {
    FakeRpcClient rpc(FactoryKind::agile);
    answer_everything(rpc);
    const std::int64_t idle = FakeRpcClient::live_objects();
    std::latch sending(1), released(1);
    // Parks the command inside its send, while the exchange is still using the factory. The first
    // latch reports that this point is reached, the second lets the command continue.
    rpc.on_send([&] {
        sending.count_down();
        released.wait();
    });
    std::jthread user([&] { EXPECT_EQ(run([] { ops::GetVersion(); }).hr, S_OK) << "the parked command"; });
    sending.wait();
    channel::release_cached_factories();
    // These checks must not end the test early: the parked thread still waits for the second
    // latch, and the destructor that joins it would hang.
    EXPECT_TRUE(channel::rpc_client_statics_slot.holds_factory()) << "a factory in use stays";
    EXPECT_EQ(FakeRpcClient::live_objects(), idle + 1);
    released.count_down();
    // The command must have finished before the second release, or its factory would still count
    // as in use.
    user.join();

    // The first callback would count down a latch that is already at zero, which is not allowed,
    // so the command below needs a harmless one.
    rpc.on_send([] {});
    channel::release_cached_factories();
    EXPECT_FALSE(channel::rpc_client_statics_slot.holds_factory()) << "once unused, it goes";
    EXPECT_FALSE(channel::json_object_statics_slot.holds_factory());
    EXPECT_EQ(FakeRpcClient::live_objects(), idle);

    EXPECT_EQ(run([] { ops::GetVersion(); }).hr, S_OK);
    EXPECT_TRUE(channel::rpc_client_statics_slot.holds_factory()) << "filled again";
    EXPECT_EQ(rpc.activations(), 2);
}

TEST_F(FactoryCache, ActivationJoinsTheMultithreadedApartmentWhenTheThreadHasNotInitialised) {
    FakeRpcClient rpc(FactoryKind::agile);
    answer_everything(rpc);
    // Takes away the apartment that the global environment joined, so the next activation finds
    // the thread uninitialised.
    PlatformTest_ResetApartments();
    const comkit::hstring name{std::u16string_view(RuntimeClass_ZVRpcClient_Native_RpcClient)};
    {
        comkit::com_ptr<IActivationFactory> refused;
        // Proves the starting condition; without it the test could pass in a process that never
        // left the apartment.
        ASSERT_EQ(RoGetActivationFactory(name.get(), comkit::iid_of<IActivationFactory>(), refused.put_void()),
                  CO_E_NOTINITIALIZED)
            << "the platform refuses first";
        SetErrorInfo(0, nullptr);
    }
    // Leaves the refused activation above out of the count.
    PlatformTest_ClearFaults();
    const outcome result = run([] { ops::GetVersion(); });
    EXPECT_EQ(result.hr, S_OK) << printable(result.message);
    // The RPC client refused and asked again, then the JSON statics at once.
    EXPECT_EQ(PlatformTest_CallCount(PlatformFault_Activation), 3u);
    // The fake saw one activation of the two, since the platform turned the first away before
    // reaching it.
    EXPECT_EQ(rpc.activations(), 1);
    comkit::com_ptr<IActivationFactory> again;
    EXPECT_EQ(RoGetActivationFactory(name.get(), comkit::iid_of<IActivationFactory>(), again.put_void()), S_OK)
        << "the process stays in the multithreaded apartment";
}

TEST_F(FactoryCache, TheAnsweredRefusalLeavesNoMessageForALaterFailure) {
    FakeRpcClient rpc(FactoryKind::agile);
    answer_everything(rpc);
    PlatformTest_ResetApartments();
    PlatformTest_ClearFaults();
    // The read fails without error information of its own, after the refusal was answered by
    // joining the apartment: the caller must not be told about the refusal.
    constexpr HRESULT read_failure = static_cast<HRESULT>(0x8D0E0001u);
    // Armed after the faults were cleared, which would otherwise remove it. The first named string
    // that GetVersion reads is its own answer.
    PlatformTest_FailNthCall(PlatformFault_JsonGetNamedString, 1, read_failure);
    const outcome result = run([] { ops::GetVersion(); });
    EXPECT_EQ(result.hr, read_failure);
    // Accepts a failure without information as well as one whose information names the same code;
    // only information about another failure is wrong.
    EXPECT_FALSE(result.has_info && result.info_code != read_failure)
        << "the failure carries the information of another: " << printable(result.message);
}

}  // namespace
}  // namespace component_tests
