/*
 * Checks when a thread is allowed to activate a class. The class is registered in process, so the
 * apartment state is the only thing that varies, and activation_result serves as the probe: S_OK
 * when the calling thread has an apartment to use, CO_E_NOTINITIALIZED when it has none. That
 * state is partly per thread and partly shared by the process, so the fixture resets it on both
 * sides of each test.
 */
#include <thread>

#include "activation_test_support.h"
#include "leak_check.h"
#include "platform_testing.h"

namespace {

using runtime_tests::activation_result;

constexpr std::u16string_view kClass = u"Test.Apartments.Widget";

// Each test starts and ends in a process that never initialised the runtime.
class Apartments : public test_support::LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        PlatformTest_ResetApartments();
    }
    void TearDown() override {
        PlatformTest_ResetApartments();
        LeakCheckedTest::TearDown();
    }
    // Built with the fixture, so it registers before SetUp and revokes after TearDown.
    // Registration therefore has to work without an apartment and to survive the reset.
    runtime_tests::scoped_registration registration{kClass};
};

TEST_F(Apartments, ActivationNeedsAnApartmentUntilMtaUsageIsHeld) {
    ASSERT_EQ(registration.status(), S_OK);
    EXPECT_EQ(activation_result(kClass), CO_E_NOTINITIALIZED) << "uninitialised process";
    CO_MTA_USAGE_COOKIE cookie = nullptr;
    ASSERT_EQ(CoIncrementMTAUsage(&cookie), S_OK);
    EXPECT_NE(cookie, nullptr);
    EXPECT_EQ(activation_result(kClass), S_OK) << "with MTA usage held";
    EXPECT_EQ(CoDecrementMTAUsage(cookie), S_OK);
    EXPECT_EQ(activation_result(kClass), CO_E_NOTINITIALIZED) << "after the usage is given back";
    EXPECT_EQ(CoIncrementMTAUsage(nullptr), E_POINTER);
}

// The count goes to 1 with S_OK and to 2 with S_FALSE, while RPC_E_CHANGED_MODE adds nothing. Two
// calls of RoUninitialize therefore bring it back to 0, and only then is another mode accepted.
TEST_F(Apartments, InitialisationCountsPerThreadAndKeepsItsMode) {
    EXPECT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_OK) << "first";
    EXPECT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_FALSE) << "again, same mode";
    EXPECT_EQ(RoInitialize(RO_INIT_SINGLETHREADED), RPC_E_CHANGED_MODE) << "other mode";
    RoUninitialize();
    EXPECT_EQ(activation_result(kClass), S_OK) << "still initialised once";
    RoUninitialize();
    EXPECT_EQ(activation_result(kClass), CO_E_NOTINITIALIZED) << "fully uninitialised";
    EXPECT_EQ(RoInitialize(RO_INIT_SINGLETHREADED), S_OK) << "a new mode after uninitialising";
    RoUninitialize();
}

TEST_F(Apartments, ASingleThreadedThreadActivatesAlone) {
    // Starts as a failure, so S_OK can only come from the thread. The join makes the plain
    // variable readable afterwards.
    HRESULT onThread = E_FAIL;
    std::thread([&] {
        EXPECT_EQ(RoInitialize(RO_INIT_SINGLETHREADED), S_OK);
        onThread = activation_result(kClass);
        RoUninitialize();
    }).join();
    EXPECT_EQ(onThread, S_OK);
    EXPECT_EQ(activation_result(kClass), CO_E_NOTINITIALIZED) << "a single-threaded apartment is the thread's own";
}

TEST_F(Apartments, AMultithreadedThreadGivesTheProcessAnMta) {
    // The flags fix the order: the main thread probes only after the member has joined the MTA,
    // and the member stays there until the probe is done. The main thread itself never
    // initialises.
    std::atomic<bool> initialised{false}, done{false};
    std::thread member([&] {
        EXPECT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_OK);
        initialised = true;
        while (!done) std::this_thread::yield();
        RoUninitialize();
    });
    while (!initialised) std::this_thread::yield();
    EXPECT_EQ(activation_result(kClass), S_OK) << "while another thread is in the MTA";
    done = true;
    // The member leaves the MTA some time after it sees done, so the last check has to wait for
    // the join.
    member.join();
    EXPECT_EQ(activation_result(kClass), CO_E_NOTINITIALIZED) << "after it left";
}

TEST_F(Apartments, ResetForgetsEverything) {
    CO_MTA_USAGE_COOKIE cookie = nullptr;
    ASSERT_EQ(CoIncrementMTAUsage(&cookie), S_OK);
    ASSERT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_OK);
    // Called with a usage held and the thread initialised, neither of them given back, to show
    // that the reset drops both.
    PlatformTest_ResetApartments();
    EXPECT_EQ(activation_result(kClass), CO_E_NOTINITIALIZED);
    EXPECT_EQ(RoInitialize(RO_INIT_SINGLETHREADED), S_OK) << "the thread's old mode is forgotten";
    RoUninitialize();
    // The cookie outlived the state it came from. Giving it back must succeed and leave the
    // process as uninitialised as before.
    EXPECT_EQ(CoDecrementMTAUsage(cookie), S_OK) << "an old cookie is harmless";
    EXPECT_EQ(activation_result(kClass), CO_E_NOTINITIALIZED);
}

}  // namespace
