// Every test ends by proving that nothing leaked: the live strings and platform objects of the
// runtime, and the live objects of this binary's module, are back where they started.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

namespace test_support {

struct LiveCounts {
    std::int64_t strings = 0;
    std::int64_t platform_objects = 0;
    std::int64_t module_objects = 0;

    static LiveCounts now();
    friend bool operator==(const LiveCounts&, const LiveCounts&) = default;
};

// Clears the calling thread's error information (it holds a platform object) and reads the
// counts.
LiveCounts settle_and_count();

class LeakCheckedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    LiveCounts m_before;
};

}  // namespace test_support
