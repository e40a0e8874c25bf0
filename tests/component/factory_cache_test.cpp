// The process-wide cache of the exchange's platform factories.
#include <atomic>
#include <barrier>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "channel/factory_activation.h"
#include "channel/factory_cache.h"
#include "ZVRpcClient_Native.h"
#include "comkit/implements.h"
#include "comkit/result_slot.h"
#include "component_test.h"
#include "meeting_point.h"
#include "operations/operations.h"
#include "platform_testing.h"
#include "roapi.h"

namespace component_tests {
namespace {

namespace ops = sysprops::operations;
namespace channel = sysprops::channel;
using ABI::ZVRpcClient_Native::IRpcClientStatics;
using test_support::FactoryKind;
using test_support::FakeRpcClient;
using test_support::meeting_point;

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

TEST_F(FactoryCache, AUseInsideAUseKeepsTheFactoryUntilTheOutermostEnds) {
    FakeRpcClient rpc(FactoryKind::agile);
    answer_everything(rpc);
    ASSERT_EQ(run([] { ops::GetVersion(); }).hr, S_OK) << "fills the slot";
    const auto release_elsewhere = [] { std::thread([] { channel::release_cached_factories(); }).join(); };
    auto& slot = channel::rpc_client_statics_slot;
    slot.use<IRpcClientStatics>([&](IRpcClientStatics*) {
        slot.use<IRpcClientStatics>([&](IRpcClientStatics*) {
            release_elsewhere();
            EXPECT_TRUE(slot.holds_factory()) << "inside both uses";
            return 0;
        });
        release_elsewhere();
        EXPECT_TRUE(slot.holds_factory()) << "inside the outer use, the inner one ended";
        channel::release_cached_factories();
        EXPECT_TRUE(slot.holds_factory()) << "released by the using thread itself";
        return 0;
    });
    release_elsewhere();
    EXPECT_FALSE(slot.holds_factory()) << "after both";
    EXPECT_EQ(rpc.activations(), 1);
}

// An RPC client factory that notices being destroyed while one of its calls runs.
struct watched_rpc_client final : comkit::implements<watched_rpc_client, IActivationFactory, IRpcClientStatics> {
    static constexpr std::u16string_view class_name = RuntimeClass_ZVRpcClient_Native_RpcClient;
    static inline std::atomic<int> destroyed_in_call{0};
    static inline std::atomic<int> calls{0};
    std::atomic<int> in_call{0};

    ~watched_rpc_client() {
        if (in_call.load() != 0) destroyed_in_call.fetch_add(1);
    }
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override {
        if (!instance) return E_POINTER;
        *instance = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reserved() noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendCommand(HSTRING, HSTRING, UINT32, HSTRING, HSTRING* responseText,
                                          INT32* resultCode) noexcept override try {
        in_call.fetch_add(1);
        calls.fetch_add(1);
        comkit::hand_over(comkit::hstring(std::u16string_view(u"{\"result\":{\"getVersion\":\"1.0\"}}")), responseText);
        *resultCode = 0;
        in_call.fetch_sub(1);
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    static HRESULT WINAPI make(HSTRING, IActivationFactory** factory) noexcept try {
        *factory = comkit::as_interface<IActivationFactory>(comkit::make_self<watched_rpc_client>()).detach();
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }
};

// Registers the watched client for the RPC client's class name while it lives.
class watched_registration {
public:
    watched_registration() {
        HSTRING names[] = {m_name.get()};
        PFNGETACTIVATIONFACTORY callbacks[] = {&watched_rpc_client::make};
        EXPECT_EQ(RoRegisterActivationFactories(names, callbacks, 1, &m_cookie), S_OK);
    }
    watched_registration(const watched_registration&) = delete;
    watched_registration& operator=(const watched_registration&) = delete;
    ~watched_registration() { RoRevokeActivationFactories(m_cookie); }

private:
    comkit::hstring m_name{std::u16string_view(RuntimeClass_ZVRpcClient_Native_RpcClient)};
    RO_REGISTRATION_COOKIE m_cookie = nullptr;
};

TEST_F(FactoryCache, ReleasesRacingWithExchangesNeverTakeAFactoryInUse) {
    const watched_registration registration;
    watched_rpc_client::destroyed_in_call = 0;
    watched_rpc_client::calls = 0;
    constexpr int users = 4;
    constexpr int exchanges = 2000;
    std::atomic<int> failed{0};
    std::atomic<int> running{users};
    std::vector<std::jthread> threads;
    for (int user = 0; user < users; ++user) {
        threads.emplace_back([&] {
            for (int i = 0; i < exchanges; ++i) {
                if (run([] { ops::GetVersion(); }).hr != S_OK) failed.fetch_add(1);
            }
            running.fetch_sub(1);
        });
    }
    int checks = 0;
    while (running.load() != 0) {
        channel::release_cached_factories();
        ++checks;
    }
    threads.clear();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(watched_rpc_client::calls.load(), users * exchanges);
    EXPECT_EQ(watched_rpc_client::destroyed_in_call.load(), 0) << "a factory was released during its call";
    EXPECT_GT(checks, 0);
}

TEST_F(FactoryCache, ThreadsThatEndGiveTheirStripeBack) {
    FakeRpcClient rpc(FactoryKind::agile);
    answer_everything(rpc);
    const channel::stripe_census before = channel::count_own_stripes();
    ASSERT_LT(before.owned, before.capacity) << "a stripe is free for the threads below";
    // More threads, one after another, than there are stripes: each finds one of its own.
    for (unsigned i = 0; i < 3 * before.capacity; ++i) {
        std::thread([&] {
            EXPECT_EQ(run([] { ops::GetVersion(); }).hr, S_OK) << "thread " << i;
            EXPECT_EQ(channel::count_own_stripes().owned, before.owned + 1) << "thread " << i;
        }).join();
    }
    EXPECT_EQ(channel::count_own_stripes().owned, before.owned) << "every stripe came back";
}

TEST_F(FactoryCache, ThreadsBeyondTheStripesCountOnSharedOnesAndKeepAFactoryInUse) {
    FakeRpcClient rpc(FactoryKind::agile);
    answer_everything(rpc);
    const channel::stripe_census before = channel::count_own_stripes();
    const int holders = static_cast<int>(before.capacity - before.owned);
    constexpr int extras = 4;

    // Threads that hold every free stripe, and wait between their exchanges.
    meeting_point holding(holders + 1), go_on(holders + 1);
    std::vector<std::jthread> holding_threads;
    for (int i = 0; i < holders; ++i) {
        holding_threads.emplace_back([&] {
            EXPECT_EQ(run([] { ops::GetVersion(); }).hr, S_OK);
            holding.arrive_and_wait();
            go_on.arrive_and_wait();
            EXPECT_EQ(run([] { ops::GetVersion(); }).hr, S_OK) << "again, on its own stripe";
        });
    }
    holding.arrive_and_wait();
    EXPECT_EQ(channel::count_own_stripes().owned, before.capacity) << "every stripe is held";

    // Threads beyond them, parked inside their exchange's use of the RPC client's slot.
    meeting_point inside(extras + 1), leave(extras + 1);
    rpc.on_send([&] {
        inside.arrive_and_wait();
        leave.arrive_and_wait();
    });
    {
        std::vector<std::jthread> extra_threads;
        for (int i = 0; i < extras; ++i) {
            extra_threads.emplace_back([&] { EXPECT_EQ(run([] { ops::GetVersion(); }).hr, S_OK); });
        }
        inside.arrive_and_wait();
        channel::release_cached_factories();
        EXPECT_TRUE(channel::rpc_client_statics_slot.holds_factory()) << "in use on shared stripes only";
        EXPECT_EQ(channel::count_own_stripes().owned, before.capacity) << "the extra threads took none";
        leave.arrive_and_wait();
    }
    rpc.on_send([] {});
    channel::release_cached_factories();
    EXPECT_FALSE(channel::rpc_client_statics_slot.holds_factory()) << "unused once they left";

    go_on.arrive_and_wait();
    holding_threads.clear();
    EXPECT_EQ(channel::count_own_stripes().owned, before.owned) << "the holders gave theirs back";
    EXPECT_TRUE(channel::rpc_client_statics_slot.holds_factory()) << "filled again by the holders' second exchanges";
}

}  // namespace
}  // namespace component_tests
