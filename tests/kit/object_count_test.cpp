// The module's live-object count under a hand-over: an object makes the next one and is then
// freed, so one object is always alive, and an unload check running meanwhile must never read 0.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "comkit/implements.h"
#include "leak_check.h"

namespace kit_tests {
namespace {

class ObjectCount : public test_support::LeakCheckedTest {};

TEST_F(ObjectCount, AHandOverBetweenObjectsIsNeverReadAsNoObject) {
    comkit::object_count count;
    // Stand-ins for objects: addresses a page apart, so that they count on many stripes.
    std::vector<std::byte> pages(4096 * 64);
    const auto object = [&](std::size_t i) { return static_cast<const void*>(&pages[(i % 64) * 4096]); };

    count.add(object(0));
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> checks{0};
    std::atomic<std::uint64_t> zeros{0};
    std::thread checker([&] {
        while (!done.load(std::memory_order_relaxed)) {
            if (count.load() == 0) zeros.fetch_add(1, std::memory_order_relaxed);
            checks.fetch_add(1, std::memory_order_relaxed);
        }
    });

    // Hand over until the checker has looked often enough, however slowly it is scheduled.
    std::size_t i = 0;
    while (i < 1'000'000 || checks.load(std::memory_order_relaxed) < 200'000) {
        ++i;
        count.add(object(i * 37));           // the living object makes the next one...
        count.remove(object((i - 1) * 37));  // ...and only then goes
    }
    done.store(true);
    checker.join();
    count.remove(object(i * 37));

    EXPECT_EQ(zeros.load(), 0u) << "the unload check saw no object while one was always alive";
    EXPECT_EQ(count.load(), 0);
}

}  // namespace
}  // namespace kit_tests
