// The leak-check fixture itself: each kind of leak makes the check fail, naming what leaked.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "fake_rpc_client.h"
#include "leak_check.h"
#include "mta_usage.h"
#include "ZVRpcClient_Native.h"
#include "platform_testing.h"
#include "roapi.h"
#include "test_objects.h"

namespace kit_tests {
namespace {

using comkit::com_ptr;

// Runs the fixture's own SetUp and TearDown around whatever a test does in between.
class FixtureProbe : public test_support::LeakCheckedTest {
public:
    void begin() { SetUp(); }
    void end() { TearDown(); }
    void TestBody() override {}
};

// The failures that a piece of code reports, kept from the running test.
template <typename Body>
std::vector<std::string> failures_of(Body&& body) {
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        body();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) messages.emplace_back(results.GetTestPartResult(i).message());
    return messages;
}

// What a leak holds, so that the test can let it go once the check has spoken.
struct Leaked {
    comkit::hstring string;
    com_ptr<IUnknown> object;
};

struct Leak {
    const char* what;
    const char* reported;
    void (*leak)(Leaked&, IUnknown* outer);
};

const Leak kLeaks[] = {
    {"a string", "live strings changed", [](Leaked& held, IUnknown*) { held.string = comkit::hstring(u"leaked"); }},
    {"an object of this module", "live objects of this module changed",
     [](Leaked& held, IUnknown*) { held.object = identity_of(comkit::make_self<TwoInterfaces>()); }},
    {"a platform object", "live platform objects changed",
     [](Leaked& held, IUnknown* outer) { ASSERT_EQ(CoCreateFreeThreadedMarshaler(outer, held.object.put()), S_OK); }},
    {"an object of the fake RPC client", "live objects of the fake RPC client changed",
     [](Leaked& held, IUnknown*) {
         const comkit::hstring name(RuntimeClass_ZVRpcClient_Native_RpcClient);
         ASSERT_EQ(RoGetActivationFactory(name.get(), comkit::iid_of<IActivationFactory>(), held.object.put_void()),
                   S_OK);
     }},
};

class LeakCheck : public test_support::LeakCheckedTest {
protected:
    MtaUsage mta;
};

TEST_F(LeakCheck, EveryKindOfLeakFailsTheTest) {
    const test_support::FakeRpcClient rpc;
    const com_ptr<TwoInterfaces> outer = comkit::make_self<TwoInterfaces>();  // lives across the probe
    for (const Leak& leak : kLeaks) {
        Leaked held;
        FixtureProbe probe;
        probe.begin();
        leak.leak(held, identity_of(outer).get());
        const auto failures = failures_of([&] { probe.end(); });
        ASSERT_EQ(failures.size(), 1u) << leak.what;
        EXPECT_NE(failures[0].find(leak.reported), std::string::npos) << leak.what << ": " << failures[0];
        held = {};
        EXPECT_TRUE(failures_of([&] { probe.end(); }).empty()) << leak.what << " let go: the counts are back";
    }
}

TEST_F(LeakCheck, NothingLeakedReportsNothing) {
    FixtureProbe probe;
    probe.begin();
    {
        const comkit::hstring string(u"released in time");
        const auto object = comkit::make_self<TwoInterfaces>();
    }
    EXPECT_TRUE(failures_of([&] { probe.end(); }).empty());
}

// A fixture's caches are let go before each count, so they are not leaks.
class CachingProbe : public FixtureProbe {
public:
    com_ptr<TwoInterfaces> cache;

protected:
    void release_caches() override { cache.reset(); }
};

TEST_F(LeakCheck, CachesAreReleasedBeforeCounting) {
    CachingProbe probe;
    probe.begin();
    probe.cache = comkit::make_self<TwoInterfaces>();
    EXPECT_TRUE(failures_of([&] { probe.end(); }).empty());
    EXPECT_FALSE(probe.cache);
}

TEST_F(LeakCheck, EachTestStartsWithNoFaultArmed) {
    PlatformTest_FailNthCall(PlatformFault_StringCreate, 1, E_OUTOFMEMORY);
    FixtureProbe probe;
    probe.begin();
    EXPECT_NO_THROW(comkit::hstring(u"created"));
    probe.end();
}

}  // namespace
}  // namespace kit_tests
