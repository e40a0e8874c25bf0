#include "leak_check.h"

#include "comkit/implements.h"

#if defined(_WIN32)
#include "fake_rpc_client.h"
#else
#include "platform_testing.h"

// Defined by the fake RPC client's library; null in binaries that do not link it.
extern "C" __attribute__((weak)) std::int64_t FakeRpcClient_LiveObjects();
#endif

namespace test_support {

namespace {

// The stand-in counts its strings and platform objects and can inject faults; Windows' own
// runtime does neither, so there only this binary's objects and the fake's are counted (every
// Windows test binary links the fake).
#if defined(_WIN32)
std::int64_t live_strings() { return 0; }
std::int64_t live_platform_objects() { return 0; }
std::int64_t live_fake_objects() { return FakeRpcClient_LiveObjects(); }
void clear_faults() {}
#else
std::int64_t live_strings() { return PlatformTest_LiveStrings(); }
std::int64_t live_platform_objects() { return PlatformTest_LiveObjects(); }
std::int64_t live_fake_objects() { return FakeRpcClient_LiveObjects ? FakeRpcClient_LiveObjects() : 0; }
void clear_faults() { PlatformTest_ClearFaults(); }
#endif

}  // namespace

LiveCounts LiveCounts::now() {
    return {live_strings(), live_platform_objects(), comkit::module_object_count.load(), live_fake_objects()};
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
    clear_faults();
    release_caches();
    m_before = settle_and_count();
}

void LeakCheckedTest::TearDown() {
    clear_faults();
    release_caches();
    expect_unchanged(m_before, settle_and_count());
}

}  // namespace test_support
