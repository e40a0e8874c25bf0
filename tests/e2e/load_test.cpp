// Many callers at once through one statics object: nothing is lost and nothing is doubled on
// the way to the service.
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "expect_outcome.h"
#include "meeting_point.h"

namespace e2e {
namespace {

using clock_type = std::chrono::steady_clock;

constexpr int threads = 16;
constexpr int calls_per_thread = 200;

struct planned_call {
    op operation;
    way how;
    std::string key;  // unique per call for the keyed operations, else empty
    std::string_view answer;
};

// Blocking and twin, keyed and argument-less, changing and reading, in turn.
planned_call plan(int thread, int call) {
    std::string key = "t";
    key.append(std::to_string(thread)).append("-c").append(std::to_string(call));
    switch (call % 8) {
        case 0: return {op::SetKey, way::blocking, key, "true"};
        case 1: return {op::SetKey, way::twin, key, "true"};
        case 2: return {op::IsKeySkipped, way::blocking, key, "false"};
        case 3: return {op::IsPackageInstalled, way::twin, key, "false"};
        case 4: return {op::GetWindowsLockdownMode, way::twin, {}, "1"};
        case 5: return {op::GetVersion, way::blocking, {}, "\"10.0.22631.2861\""};
        case 6: return {op::IsPackageInstalled, way::blocking, key, "false"};
        default: return {op::GetSleepState, way::twin, {}, "0"};
    }
}

std::u16string widen(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

std::vector<std::string> saved_set_keys(const std::string& profile) {
    rapidjson::Document document;
    document.Parse(profile.c_str());
    std::vector<std::string> keys;
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("setKeys")) return keys;
    for (const auto& key : document["setKeys"].GetArray()) keys.emplace_back(key.IsString() ? key.GetString() : "?");
    return keys;
}

class LoadTest : public ChainTest {
protected:
    // Every thread makes its calls on the connection it keeps; with `restart`, the service is
    // ended that way and started again when every thread is half way, between two calls of
    // each, so that every thread's next call meets a closed kept connection.
    void calls_from_many_threads(std::optional<ending> restart);
};

void LoadTest::calls_from_many_threads(std::optional<ending> restart) {
    world().start_service();
    std::atomic<int> wrong{0};
    std::atomic<bool> restarted{false};
    std::mutex first_wrong_mutex;
    std::string first_wrong;
    test_support::meeting_point half_way(threads, [&] {
        if (!restart) return;
        try {
            world().stop_service(*restart);
            world().start_service();
            restarted = true;
        } catch (...) {}
    });
    const auto start = clock_type::now();
    {
        std::vector<std::jthread> callers;
        for (int t = 0; t < threads; ++t) {
            callers.emplace_back([&, t] {
                for (int c = 0; c < calls_per_thread; ++c) {
                    if (c == calls_per_thread / 2) half_way.arrive_and_wait();
                    const planned_call p = plan(t, c);
                    const call_result got = call(statics(), p.operation, p.how, with_text(widen(p.key)));
                    const bool right =
                        got.hr == S_OK && got.answer == p.answer &&
                        (p.how == way::blocking || (got.twin_returned == S_OK && got.status == AsyncStatus::Completed));
                    if (!right && wrong.fetch_add(1) == 0) {
                        const std::lock_guard lock(first_wrong_mutex);
                        first_wrong = std::string(name_of(p.operation)) + " " + p.key + ": " + hex(got.hr) + " " +
                                      got.answer + " " + printable(got.message);
                    }
                }
                SetErrorInfo(0, nullptr);
            });
        }
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start);
    RecordProperty("calls", threads * calls_per_thread);
    RecordProperty("ms", std::to_string(took.count()));
    if (restart) {
        EXPECT_TRUE(restarted) << "the service did not start again";
    }
    EXPECT_EQ(wrong.load(), 0) << "calls with a wrong outcome; the first: " << first_wrong;

    // What the service handled: per command, exactly the planned count; per keyed call, its key
    // exactly once and under its own command.
    std::map<std::uint32_t, int> planned_per_command, handled_per_command;
    std::map<std::string, std::uint32_t> planned_keys;
    std::vector<std::string> set_keys;
    for (int t = 0; t < threads; ++t) {
        for (int c = 0; c < calls_per_thread; ++c) {
            const planned_call p = plan(t, c);
            ++planned_per_command[command_id_of(p.operation)];
            if (!p.key.empty()) planned_keys[p.key] = command_id_of(p.operation);
            if (p.operation == op::SetKey) set_keys.push_back(p.key);
        }
    }
    const std::vector<std::string> journal = world().journal_lines();
    EXPECT_EQ(journal.size(), static_cast<std::size_t>(threads * calls_per_thread)) << "journal entries";
    const std::regex key_pattern("t[0-9]+-c[0-9]+");
    std::map<std::string, int> seen_keys;
    for (const std::string& line : journal) {
        const auto command = static_cast<std::uint32_t>(std::stoul(line.substr(0, line.find(' '))));
        ++handled_per_command[command];
        std::smatch key;
        if (!std::regex_search(line, key, key_pattern)) continue;
        ++seen_keys[key.str()];
        const auto found = planned_keys.find(key.str());
        EXPECT_TRUE(found != planned_keys.end() && found->second == command) << "unplanned or misrouted: " << line;
    }
    EXPECT_EQ(handled_per_command, planned_per_command) << "commands handled per command id";
    EXPECT_EQ(seen_keys.size(), planned_keys.size()) << "keyed calls that reached the service";
    for (const auto& [key, count] : seen_keys) EXPECT_EQ(count, 1) << "key " << key << " handled more than once";

    std::vector<std::string> saved = saved_set_keys(world().profile_text());
    std::sort(saved.begin(), saved.end());
    std::sort(set_keys.begin(), set_keys.end());
    EXPECT_EQ(saved, set_keys) << "the profile holds every key set, each once";
}

TEST_F(LoadTest, ManyCallersEachCommandHandledOnce) { calls_from_many_threads(std::nullopt); }

TEST_F(LoadTest, ManyCallersRecoverFromAServiceRestartedMidRun) { calls_from_many_threads(ending::clean); }

TEST_F(LoadTest, ManyCallersRecoverFromAServiceKilledMidRun) { calls_from_many_threads(ending::crash); }

}  // namespace
}  // namespace e2e
