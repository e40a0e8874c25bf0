// FlushProcessWriteBuffers, by each way the runtime has of it: a thread that writes and then
// reads with no fence between, against the caller that writes, calls it and reads, can never
// have both reads miss the other's write. Without the call a processor lets each read pass its
// own write in some rounds (from none to one in ten of 20,000 in runs here, by where the two
// threads land), so a way that passes no barrier mostly fails here.
#include <atomic>
#include <thread>

#include "leak_check.h"
#include "platform_testing.h"
#include "windows.h"

namespace {

class ProcessBarrier : public test_support::LeakCheckedTest {
protected:
    void TearDown() override {
        PlatformTest_UseProcessBarrier(0);
        LeakCheckedTest::TearDown();
    }
};

// Spins while both threads run, as the rounds need, and lets others run on a busy machine.
void wait_for(const std::atomic<int>& steps, int reached) {
    for (int spins = 0; steps.load(std::memory_order_acquire) < reached; ++spins) {
        if (spins > 4096) std::this_thread::yield();
    }
}

// Rounds in which neither thread saw the other's write.
int rounds_where_both_missed(int rounds) {
    alignas(64) std::atomic<int> ours{0};
    alignas(64) std::atomic<int> theirs{0};
    alignas(64) std::atomic<int> steps{0};  // three a round: both arrived, and their read done
    alignas(64) std::atomic<int> their_read{0};
    std::thread partner([&] {
        for (int round = 1; round <= rounds; ++round) {
            steps.fetch_add(1);
            wait_for(steps, 3 * round - 1);
            theirs.store(round, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            their_read.store(ours.load(std::memory_order_relaxed), std::memory_order_relaxed);
            steps.fetch_add(1, std::memory_order_release);
        }
    });
    int missed = 0;
    for (int round = 1; round <= rounds; ++round) {
        steps.fetch_add(1);
        wait_for(steps, 3 * round - 1);
        ours.store(round, std::memory_order_relaxed);
        FlushProcessWriteBuffers();
        const int our_read = theirs.load(std::memory_order_relaxed);
        wait_for(steps, 3 * round);
        if (our_read != round && their_read.load(std::memory_order_relaxed) != round) ++missed;
    }
    partner.join();
    return missed;
}

struct Method {
    UINT32 number;
    const char* name;
    int rounds;
};
// The global command takes milliseconds a call: fewer rounds.
constexpr Method kMethods[] = {
    {0, "the best offered", 20000},
    {1, "membarrier, private expedited", 20000},
    {2, "membarrier, global", 20},
    {3, "page protection change", 20000},
};

TEST_F(ProcessBarrier, NoThreadReadsPastItsOwnWriteAcrossTheCall) {
    int offered = 0;
    for (const Method& method : kMethods) {
        if (!PlatformTest_UseProcessBarrier(method.number)) continue;  // this system lacks it
        ++offered;
        EXPECT_EQ(rounds_where_both_missed(method.rounds), 0) << method.name;
    }
    EXPECT_GE(offered, 2) << "the best, and the one it is";
}

}  // namespace
