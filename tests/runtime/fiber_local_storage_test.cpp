// Fiber-local storage: a value per thread and index, handed to the index's callback when the
// thread ends.
#include <atomic>
#include <thread>
#include <vector>

#include "leak_check.h"
#include "windows.h"

namespace {

class FiberLocalStorage : public test_support::LeakCheckedTest {
protected:
    // Freeing here rather than in the test also covers a test that an ASSERT ended early.
    // FLS_OUT_OF_INDEXES marks that the fixture holds no index to free.
    void TearDown() override {
        if (index != FLS_OUT_OF_INDEXES) {
            EXPECT_EQ(FlsFree(index), TRUE);
        }
        LeakCheckedTest::TearDown();
    }

    // The callback is a plain function with no context argument, so it reports through statics.
    // They are atomic because it runs on the thread that is ending.
    static inline std::atomic<int> ended_with_value{0};
    static inline std::atomic<void*> last_value{nullptr};
    static void WINAPI thread_ended(void* value) {
        ended_with_value.fetch_add(1);
        last_value.store(value);
    }
    DWORD index = FLS_OUT_OF_INDEXES;
};

TEST_F(FiberLocalStorage, EachThreadSeesItsOwnValueAndTheCallbackReceivesItWhenTheThreadEnds) {
    // The static counter outlives the test, so a repeated run would otherwise begin with the old
    // count.
    ended_with_value = 0;
    index = FlsAlloc(&thread_ended);
    ASSERT_NE(index, FLS_OUT_OF_INDEXES);
    int mine = 0, theirs = 0;
    ASSERT_EQ(FlsSetValue(index, &mine), TRUE);
    std::thread([&] {
        EXPECT_EQ(FlsGetValue(index), nullptr) << "a new thread starts with none";
        EXPECT_EQ(FlsSetValue(index, &theirs), TRUE);
        EXPECT_EQ(FlsGetValue(index), &theirs);
    }).join();
    // join returns after the thread has ended, so its callback has run by now.
    EXPECT_EQ(ended_with_value.load(), 1);
    EXPECT_EQ(last_value.load(), &theirs) << "the ending thread's own value";
    EXPECT_EQ(FlsGetValue(index), &mine) << "untouched by the other thread";

    std::thread([&] { EXPECT_EQ(FlsGetValue(index), nullptr); }).join();
    EXPECT_EQ(ended_with_value.load(), 1) << "no callback for a thread that set nothing";
    // FlsFree also calls the callback for values still set. TearDown frees the index after mine
    // has gone out of scope, so the pointer is removed first.
    ASSERT_EQ(FlsSetValue(index, nullptr), TRUE);
}

TEST_F(FiberLocalStorage, AnIndexThatIsNotAllocatedIsRefused) {
    const DWORD freed = FlsAlloc(nullptr);
    ASSERT_NE(freed, FLS_OUT_OF_INDEXES);
    ASSERT_EQ(FlsFree(freed), TRUE);
    for (const DWORD unknown : {freed, DWORD{5000}, FLS_OUT_OF_INDEXES}) {
        // The last error is reset before the calls that are checked for it, so a code left by an
        // earlier call cannot pass. FlsGetValue depends on it most: null is also its answer for a
        // valid index without a value.
        SetLastError(ERROR_SUCCESS);
        int value = 0;
        EXPECT_EQ(FlsSetValue(unknown, &value), FALSE) << "index " << unknown;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "index " << unknown;
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(FlsGetValue(unknown), nullptr) << "index " << unknown;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "index " << unknown;
        EXPECT_EQ(FlsFree(unknown), FALSE) << "index " << unknown;
    }
}

TEST_F(FiberLocalStorage, IndicesAreDistinctUntilFreed) {
    std::vector<DWORD> indices;
    for (int i = 0; i < 8; ++i) {
        indices.push_back(FlsAlloc(nullptr));
        ASSERT_NE(indices.back(), FLS_OUT_OF_INDEXES);
    }
    int values[8] = {};
    // The values are all stored before the first is read, so two indices that shared a slot would
    // show up as an overwritten pointer.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(FlsSetValue(indices[i], &values[i]), TRUE);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(FlsGetValue(indices[i]), &values[i]) << "index " << indices[i];
    for (const DWORD allocated : indices) EXPECT_EQ(FlsFree(allocated), TRUE);
}

}  // namespace
