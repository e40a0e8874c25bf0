// Every test ends by proving that nothing leaked: the live strings and platform objects of the
// runtime, the live objects of this binary's module, and those of the fake RPC client's library
// (in binaries that link it) are back where they started.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

namespace test_support {

struct LiveCounts {
    std::int64_t strings = 0;
    std::int64_t platform_objects = 0;
    std::int64_t module_objects = 0;
    std::int64_t fake_rpc_objects = 0;  // always 0 in binaries without the fake

    static LiveCounts now();
    friend bool operator==(const LiveCounts&, const LiveCounts&) = default;
};

// Clears the calling thread's error information (it holds a platform object) and reads the
// counts.
LiveCounts settle_and_count();

// One failure per count that differs, naming it.
void expect_unchanged(const LiveCounts& before, const LiveCounts& after);

class LeakCheckedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs before each count. A fixture whose code under test keeps objects on purpose (the
    // component's factory cache) lets them go here, so that only leaks remain.
    virtual void release_caches() {}

private:
    LiveCounts m_before;
};

}  // namespace test_support
