#include "leak_check.h"

#include "comkit/implements.h"
#include "platform_testing.h"

namespace test_support {

LiveCounts LiveCounts::now() {
    return {PlatformTest_LiveStrings(), PlatformTest_LiveObjects(),
            comkit::module_object_count.load(std::memory_order_acquire)};
}

LiveCounts settle_and_count() {
    SetErrorInfo(0, nullptr);
    return LiveCounts::now();
}

void LeakCheckedTest::SetUp() {
    PlatformTest_ClearFaults();
    m_before = settle_and_count();
}

void LeakCheckedTest::TearDown() {
    PlatformTest_ClearFaults();
    const LiveCounts after = settle_and_count();
    EXPECT_EQ(after.strings, m_before.strings) << "live strings changed: a string leaked or was over-released";
    EXPECT_EQ(after.platform_objects, m_before.platform_objects) << "live platform objects changed";
    EXPECT_EQ(after.module_objects, m_before.module_objects) << "live objects of this module changed";
}

}  // namespace test_support
