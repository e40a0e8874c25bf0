#include "leak_check.h"

#include "comkit/implements.h"
#include "platform_testing.h"

// Defined by the fake RPC client's library; null in binaries that do not link it.
extern "C" __attribute__((weak)) std::int64_t FakeRpcClient_LiveObjects();

namespace test_support {

LiveCounts LiveCounts::now() {
    return {PlatformTest_LiveStrings(), PlatformTest_LiveObjects(),
            comkit::module_object_count.load(std::memory_order_acquire),
            FakeRpcClient_LiveObjects ? FakeRpcClient_LiveObjects() : 0};
}

LiveCounts settle_and_count() {
    SetErrorInfo(0, nullptr);
    return LiveCounts::now();
}

void expect_unchanged(const LiveCounts& before, const LiveCounts& after) {
    EXPECT_EQ(after.strings, before.strings) << "live strings changed: a string leaked or was over-released";
    EXPECT_EQ(after.platform_objects, before.platform_objects) << "live platform objects changed";
    EXPECT_EQ(after.module_objects, before.module_objects) << "live objects of this module changed";
    EXPECT_EQ(after.fake_rpc_objects, before.fake_rpc_objects) << "live objects of the fake RPC client changed";
}

void LeakCheckedTest::SetUp() {
    PlatformTest_ClearFaults();
    release_caches();
    m_before = settle_and_count();
}

void LeakCheckedTest::TearDown() {
    PlatformTest_ClearFaults();
    release_caches();
    expect_unchanged(m_before, settle_and_count());
}

}  // namespace test_support
