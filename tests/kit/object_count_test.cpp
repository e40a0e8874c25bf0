// The module's live-object count under a hand-over: an object makes the next one and is then
// freed, so one object is always alive, and an unload check running meanwhile must never read 0.
// Each thread counts on a stripe of its own, so the hand-over passes between threads: an object
// counted as made on one stripe is counted as freed on another.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "comkit/implements.h"
#include "leak_check.h"

namespace kit_tests {
namespace {

class ObjectCount : public test_support::LeakCheckedTest {};

TEST_F(ObjectCount, AHandOverBetweenThreadsIsNeverReadAsNoObject) {
    comkit::object_count count;
    constexpr unsigned kHands = 2;
    constexpr std::uint64_t kHandOvers = 100'000;

    count.add();  // the first living object, made on this thread
    std::atomic<std::uint64_t> turn{0};
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> checks{0};
    std::atomic<std::uint64_t> zeros{0};
    std::thread checker([&] {
        while (!done.load(std::memory_order_relaxed)) {
            if (count.load() == 0) zeros.fetch_add(1, std::memory_order_relaxed);
            // On a machine with fewer cores than threads the hands must get their turns too.
            if (checks.fetch_add(1, std::memory_order_relaxed) % 16 == 0) std::this_thread::yield();
        }
    });

    // Hand k takes turns k, k + kHands, ...: on its turn the living object (made by the hand
    // before, or by this thread) makes the next one on this hand's stripe, and only then goes.
    std::vector<std::thread> hands;
    for (unsigned hand = 0; hand < kHands; ++hand) {
        hands.emplace_back([&, hand] {
            for (std::uint64_t mine = hand; mine < kHandOvers; mine += kHands) {
                while (turn.load(std::memory_order_acquire) != mine) std::this_thread::yield();
                count.add();
                count.remove();
                turn.store(mine + 1, std::memory_order_release);
            }
        });
    }
    for (std::thread& hand : hands) hand.join();
    // Keep handing over on this thread until the checker has looked often enough, however
    // slowly it is scheduled.
    while (checks.load(std::memory_order_relaxed) < 100'000) {
        count.add();
        count.remove();
    }
    done.store(true);
    checker.join();
    count.remove();

    EXPECT_EQ(zeros.load(), 0u) << "the unload check saw no object while one was always alive";
    EXPECT_EQ(count.load(), 0);
}

}  // namespace
}  // namespace kit_tests
