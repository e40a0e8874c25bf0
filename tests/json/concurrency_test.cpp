// Several threads read one parsed tree at once: typed reads and Stringify give every thread the
// same answers, and reference counts stay exact (the leak check proves it at the end).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "json_fixture.h"

namespace json_tests {
namespace {

class Concurrency : public JsonTest {};

TEST_F(Concurrency, ThreadsReadOneTreeAtOnce) {
    // The tree is parsed and written out once before any thread starts, so the expected text comes
    // from a single-threaded read of the same tree.
    const auto object = parse_object(u"{\"result\":{\"installed\":true,\"name\":\"pkg\",\"list\":[1,2,3]},\"n\":7}");
    const std::u16string expected = stringify(object);
    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Capturing by reference is sound because the threads are joined before these locals go
        // out of scope.
        threads.emplace_back([&] {
            // Each thread makes its own name handles, so the tree is what the threads share.
            const hstring result = text(u"result"), installed = text(u"installed"), name = text(u"name"),
                          list = text(u"list");
            for (int round = 0; round < kRounds; ++round) {
                // Declared inside the loop, so each round takes and drops its own references to
                // the shared nodes.
                com_ptr<abi::IJsonObject> inner;
                boolean flag = 0;
                hstring read;
                com_ptr<abi::IJsonArray> array;
                double third = 0;
                hstring written;
                // The chain stops at the first failure, so inner and array are used only after the
                // call that fills them returned S_OK.
                const bool right = object->GetNamedObject(result.get(), inner.put()) == S_OK &&
                                   inner->GetNamedBoolean(installed.get(), &flag) == S_OK && flag == 1 &&
                                   inner->GetNamedString(name.get(), read.put()) == S_OK && read == u"pkg" &&
                                   inner->GetNamedArray(list.get(), array.put()) == S_OK &&
                                   array->GetNumberAt(2, &third) == S_OK && third == 3 &&
                                   as<abi::IJsonValue>(object)->Stringify(written.put()) == S_OK &&
                                   written.view() == expected;
                // Failures are tallied and reported once after the join, not up to 8 * 500 = 4000
                // times.
                if (!right) wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0) << "rounds that read something else";
}

// Each thread keeps its own parse and write state, and gives it back when it ends: waves of
// threads, more at once than the library keeps states for, parse and write and go.
TEST_F(Concurrency, ThreadsThatComeAndGoHandBackWhatTheyKept) {
    const std::u16string text_in = u"{\"a\":[1,\"two\",{\"three\":3}],\"b\":\"\\n\"}";
    constexpr int kWaves = 4;
    constexpr int kThreads = 24;
    std::atomic<int> wrong{0};
    for (int wave = 0; wave < kWaves; ++wave) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int round = 0; round < 20; ++round) {
                    com_ptr<abi::IJsonObject> parsed;
                    hstring written;
                    const bool right = objects->Parse(text(text_in).get(), parsed.put()) == S_OK &&
                                       as<abi::IJsonValue>(parsed)->Stringify(written.put()) == S_OK &&
                                       written.view() == text_in;
                    if (!right) wrong.fetch_add(1);
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    EXPECT_EQ(wrong.load(), 0) << "rounds that read or wrote something else";
}

}  // namespace
}  // namespace json_tests
