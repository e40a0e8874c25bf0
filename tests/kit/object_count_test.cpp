// The module's live-object count under a hand-over: an object makes the next one and is then
// freed, so one object is always alive, and an unload check running meanwhile must never read 0.
// Each thread counts on a stripe of its own, so the hand-over passes between threads: an object
// counted as made on one stripe is counted as freed on another. And the count stays right when
// threads give their stripes back to later threads, or find none free and share one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "comkit/implements.h"
#include "leak_check.h"
#include "meeting_point.h"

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
            // On a machine with fewer cores than threads the hands must get their turns too, and
            // a check holds its core through a process-wide barrier.
            if (checks.fetch_add(1, std::memory_order_relaxed) % 4 == 0) std::this_thread::yield();
        }
    });

    // Hand k takes turns k, k + kHands, ...: on its turn the living object (made by the hand
    // before, or by this thread) makes the next one on this hand's stripe, and only then goes.
    std::vector<std::thread> hands;
    for (unsigned hand = 0; hand < kHands; ++hand) {
        hands.emplace_back([&, hand] {
            for (std::uint64_t mine = hand; mine < kHandOvers; mine += kHands) {
                // Spinning keeps the hand-overs fast where each hand has a core; yielding now
                // and then lets them take turns where they share one.
                for (unsigned spins = 1; turn.load(std::memory_order_acquire) != mine; ++spins) {
                    if (spins % 64 == 0) std::this_thread::yield();
                }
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

TEST_F(ObjectCount, ThreadsThatEndGiveTheirStripeBackAndItKeepsItsCounts) {
    comkit::object_count count;
    const unsigned before = comkit::thread_stripes::owned_stripes();
    ASSERT_LT(before, comkit::thread_stripes::own_stripes) << "a stripe is free for the threads below";
    // More threads, one after another, than there are stripes: each finds one of its own, on
    // which the threads before it counted, and leaves one object alive there.
    constexpr unsigned kThreads = 3 * comkit::thread_stripes::own_stripes;
    for (unsigned i = 0; i < kThreads; ++i) {
        std::thread([&] {
            for (int made = 0; made < 3; ++made) count.add();
            count.remove();
            count.remove();
            EXPECT_EQ(comkit::thread_stripes::owned_stripes(), before + 1) << "thread " << i;
        }).join();
        EXPECT_EQ(count.load(), static_cast<std::int64_t>(i + 1)) << "after thread " << i;
    }
    EXPECT_EQ(comkit::thread_stripes::owned_stripes(), before) << "every stripe came back";
    for (unsigned i = 0; i < kThreads; ++i) count.remove();  // freed here, made on the others
    EXPECT_EQ(count.load(), 0);
}

TEST_F(ObjectCount, ThreadsBeyondTheStripesCountOnSharedOnes) {
    comkit::object_count count;
    const unsigned before = comkit::thread_stripes::owned_stripes();
    const int holders = static_cast<int>(comkit::thread_stripes::own_stripes - before);
    constexpr int kExtras = 4;
    constexpr int kPairs = 10'000;

    // Threads that hold every free stripe, each with one object alive, until told to go on.
    test_support::meeting_point holding(holders + 1), go_on(holders + 1);
    std::vector<std::jthread> holding_threads;
    for (int i = 0; i < holders; ++i) {
        holding_threads.emplace_back([&] {
            count.add();
            holding.arrive_and_wait();
            go_on.arrive_and_wait();
            count.remove();
        });
    }
    holding.arrive_and_wait();
    EXPECT_EQ(comkit::thread_stripes::owned_stripes(), comkit::thread_stripes::own_stripes) << "every stripe is held";

    // Threads beyond them, all at once on the shared stripes, each leaving one object alive.
    {
        std::vector<std::jthread> extra_threads;
        for (int i = 0; i < kExtras; ++i) {
            extra_threads.emplace_back([&] {
                for (int pair = 0; pair < kPairs; ++pair) {
                    count.add();
                    count.remove();
                }
                count.add();
            });
        }
    }
    EXPECT_EQ(comkit::thread_stripes::owned_stripes(), comkit::thread_stripes::own_stripes)
        << "the extra threads took none";
    EXPECT_EQ(count.load(), holders + kExtras);

    go_on.arrive_and_wait();
    holding_threads.clear();
    EXPECT_EQ(comkit::thread_stripes::owned_stripes(), before) << "the holders gave theirs back";
    for (int i = 0; i < kExtras; ++i) count.remove();
    EXPECT_EQ(count.load(), 0);
}

}  // namespace
}  // namespace kit_tests
