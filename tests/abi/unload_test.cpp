// DllCanUnloadNow: S_FALSE while any object of the component lives, and then it gives back no
// cached factory; S_OK once none does, and then the cached factories go (the next operation
// activates the RPC client again).
#include <functional>

#include "platform_hooks.h"
#include "statics_table.h"

namespace abi_tests {
namespace {

// Built on AbiTest and not on WithHelperStatics, because a factory held in `statics` throughout
// the test would itself keep the library loaded.
class Unload : public AbiTest {
protected:
    // One blocking operation on a factory of its own; the factory goes when it returns.
    void run_operation() {
        const auto statics = factory_of<sdk::ISystemPropertiesHelperNativeStatics>(helper_class);
        // A failure here leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(statics);
        rpc.answer(0, u"{\"result\":{\"copied\":true}}");
        boolean copied = 0;
        // Slot 9 is the blocking IsCopied, so no operation is left alive. `copied` starts at 0, so
        // the 1 below must come from the call.
        EXPECT_EQ(call_slot(statics.get(), 9, &copied), S_OK);
        EXPECT_EQ(copied, 1);
    }
};

// Each row leaves exactly one object of the component alive.
struct survivor {
    const char* what;
    // Runs only when its row is tested. Objects made while the table is built would all be alive
    // at once and hide each other.
    std::function<comkit::com_ptr<IUnknown>()> keep;
};

// The factory is released on return, which leaves the instance as the only live object. Without a
// factory the result is null, and the caller's ASSERT_TRUE stops there.
comkit::com_ptr<IUnknown> instance_of(std::u16string_view class_name) {
    const auto factory = factory_of<IActivationFactory>(class_name);
    comkit::com_ptr<IInspectable> instance;
    if (factory) {
        EXPECT_EQ(factory->ActivateInstance(instance.put()), S_OK);
    }
    return instance;
}

// Passes nothing but the result slot, so the slot must belong to a twin without parameters, such
// as 8 or 35. S_OK is expected even when the body fails, since that failure stays in the
// operation.
comkit::com_ptr<IUnknown> operation_of(unsigned slot, std::u16string_view response, test_support::FakeRpcClient& rpc) {
    const auto statics = factory_of<sdk::ISystemPropertiesHelperNativeStatics>(helper_class);
    comkit::com_ptr<IInspectable> operation;
    if (!statics) return nullptr;
    rpc.answer(0, std::u16string(response));
    EXPECT_EQ(call_slot(statics.get(), slot, operation.put()), S_OK);
    return operation;
}

// The object comes in by value, so when the caller passes a temporary its last strong reference
// goes with this call and only the weak reference survives.
comkit::com_ptr<IUnknown> weak_reference_to(comkit::com_ptr<IUnknown> object) {
    comkit::com_ptr<IWeakReference> weak;
    if (const auto source = object.try_as<IWeakReferenceSource>()) source->GetWeakReference(weak.put());
    return weak;
}

TEST_F(Unload, AnyLiveObjectKeepsTheLibraryAndTheCachedFactories) {
    const survivor survivors[] = {
        {"a helper factory", [] { return factory_of<IUnknown>(helper_class); }},
        {"an error-names factory", [] { return factory_of<IUnknown>(errors_class); }},
        {"a subscriptions response factory", [] { return factory_of<IUnknown>(response_class); }},
        {"a helper instance", [] { return instance_of(helper_class); }},
        {"an error-names instance", [] { return instance_of(errors_class); }},
        {"a subscriptions response", [] { return instance_of(response_class); }},
        {"a completed operation", [&] { return operation_of(8, u"{\"result\":{\"copied\":true}}", rpc); }},
        {"a failed operation", [&] { return operation_of(35, u"{}", rpc); }},
        {"a weak reference to an instance", [] { return weak_reference_to(instance_of(helper_class)); }},
    };
    for (const survivor& row : survivors) {
        SCOPED_TRACE(row.what);
        // Does two jobs: it shows that nothing is alive, and it empties the caches that the
        // previous row's last operation filled. Without the second, the activation count below
        // would not rise.
        ASSERT_EQ(can_unload_now(), S_OK);
        const int activations = rpc.activations();
        run_operation();
        ASSERT_EQ(rpc.activations(), activations + 1) << "the first operation activates the RPC client";
        const std::int64_t cached = test_support::FakeRpcClient::live_objects();
#if PLATFORM_TEST_HOOKS
        const INT64 platform_objects = PlatformTest_LiveObjects();
#endif
        ASSERT_GT(cached, 0) << "the component holds the RPC client's factory";
        {
            // The inner block ends this object's life before the unload is tried again.
            const comkit::com_ptr<IUnknown> alive = row.keep();
            ASSERT_TRUE(alive);
            EXPECT_EQ(can_unload_now(), S_FALSE);
            // Asked twice because a first refusal that had released something would show up in the
            // checks that follow.
            EXPECT_EQ(can_unload_now(), S_FALSE) << "and again";
            EXPECT_EQ(test_support::FakeRpcClient::live_objects(), cached) << "no cached factory was released";
#if PLATFORM_TEST_HOOKS  // the system's runtime does not count the JSON library's objects
            EXPECT_GE(PlatformTest_LiveObjects(), platform_objects) << "the cached JSON factories stay";
#endif
            run_operation();
            // Still one activation, although the survivor and another operation have used the
            // component since.
            EXPECT_EQ(rpc.activations(), activations + 1) << "the cached factory still serves";
        }
        EXPECT_EQ(can_unload_now(), S_OK);
        EXPECT_EQ(test_support::FakeRpcClient::live_objects(), 0) << "the cached RPC factory was given back";
        run_operation();
        EXPECT_EQ(rpc.activations(), activations + 2) << "the next operation activates again";
    }
}

TEST_F(Unload, TwiceInARowWithNothingAliveAnswersSOkBothTimes) {
    run_operation();
#if PLATFORM_TEST_HOOKS
    // Taken while the caches are full, to compare with the count after they are emptied.
    const INT64 platform_objects = PlatformTest_LiveObjects();
#endif
    EXPECT_EQ(can_unload_now(), S_OK);
    EXPECT_EQ(test_support::FakeRpcClient::live_objects(), 0);
#if PLATFORM_TEST_HOOKS
    EXPECT_LT(PlatformTest_LiveObjects(), platform_objects) << "the cached JSON factories went too";
#endif
    EXPECT_EQ(can_unload_now(), S_OK) << "the list is empty now";
    const int activations = rpc.activations();
    run_operation();
    EXPECT_EQ(rpc.activations(), activations + 1);
    // The first operation refills the cache and the second uses it, so two operations add one
    // activation.
    run_operation();
    EXPECT_EQ(rpc.activations(), activations + 1) << "filled again, the cache serves";
}

}  // namespace
}  // namespace abi_tests
