// Many callers at once, and what one call costs.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rpc_status.h"
#include "transport_fixture.h"

namespace transport_test {
namespace {

using clock_type = std::chrono::steady_clock;

// Each byte becomes one UTF-16 unit, which is right for ASCII only; other UTF-8 text would come
// out garbled.
std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The response is the exact text expected, compared character for character, so a change in the
// service's JSON layout shows up as a wrong answer.
struct planned_call {
    std::uint32_t command;
    std::string request;
    std::string response;
};

// Every request is unique, so that the journal shows each call exactly once.
planned_call plan(int thread, int call) {
    const std::string name = "t" + std::to_string(thread) + "-c" + std::to_string(call);
    switch (call % 4) {
        case 0: return {3, "{\"keyName\":\"" + name + "\"}", "{\"result\":{\"setOperationOkay\":true}}"};
        case 1: return {5, "{\"keyName\":\"" + name + "\"}", "{\"result\":{\"skip\":false}}"};
        case 2: return {6, "{\"packageFamilyName\":\"" + name + "\"}", "{\"result\":{\"installed\":false}}"};
        default: return {0, "{\"caller\":\"" + name + "\"}", "{\"result\":{\"sMode\":1}}"};
    }
}

TEST_F(TransportTest, ManyThreadsEachCommandHandledOnce) {
    constexpr int threads = 16;
    constexpr int calls = 200;
    start_service();
    std::atomic<int> wrong{0};
    // One slot per thread, sized before the threads start, so no lock is needed. Only the thread
    // that raises the count from 0 writes, so a single slot is filled.
    std::vector<std::string> first_wrong(threads);
    const auto start = clock_type::now();
    {
        // Leaving this block joins the threads. The time below thus covers all calls, and the
        // journal and first_wrong are read with no caller running.
        std::vector<std::jthread> callers;
        for (int t = 0; t < threads; ++t) {
            // The thread number is captured by value because the loop changes t while earlier
            // threads still run.
            callers.emplace_back([&, t] {
                for (int c = 0; c < calls; ++c) {
                    const planned_call p = plan(t, c);
                    const call_outcome got = client().send(p.command, widen(p.request));
                    if (got.hr != S_OK || got.result_code != 0 || utf8(got.response) != p.response) {
                        if (wrong.fetch_add(1) == 0) first_wrong[t] = p.request + " -> " + utf8(got.message);
                    }
                }
                SetErrorInfo(0, nullptr);
            });
        }
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start);
    RecordProperty("calls", threads * calls);
    RecordProperty("milliseconds", static_cast<int>(took.count()));
    std::printf("[ measure  ] %d calls on %d threads: %lld ms\n", threads * calls, threads,
                static_cast<long long>(took.count()));
    // The text after the check is evaluated only on failure. A failure means some slot was filled,
    // so the search finds an entry and its result can be dereferenced.
    EXPECT_EQ(wrong.load(), 0) << "first wrong answer: "
                               << *std::find_if(first_wrong.begin(), first_wrong.end(),
                                                [](const std::string& s) { return !s.empty(); });

    std::map<std::string, int> expected;
    for (int t = 0; t < threads; ++t) {
        for (int c = 0; c < calls; ++c) {
            const planned_call p = plan(t, c);
            // The key has the form of a journal line, command number, space, request, as in 3
            // {"keyName":"t0-c0"}.
            expected[std::to_string(p.command) + " " + p.request] = 0;
        }
    }
    const std::vector<std::string> lines = journal_lines();
    // The total of 16 * 200 = 3200 would not reveal one command lost and another handled twice, so
    // each line is counted as well. Order is not checked, since the threads interleave freely.
    EXPECT_EQ(lines.size(), std::size_t{threads * calls});
    int unexpected = 0;
    for (const auto& line : lines) {
        const auto found = expected.find(line);
        if (found == expected.end()) {
            ++unexpected;
        } else {
            ++found->second;
        }
    }
    EXPECT_EQ(unexpected, 0) << "journal lines of no planned call";
    for (const auto& [line, count] : expected) EXPECT_EQ(count, 1) << line;

    const std::string saved = profile_bytes();
    // Call 196 is the highest number below 200 that divides by 4, so it is the last one of thread
    // 15 to set a key. The quotes make the whole name match.
    EXPECT_NE(saved.find("\"t15-c196\""), std::string::npos) << "the last key set is saved";
}

// More calling threads than the service lets one user hold connections: every call is answered,
// the process waiting for its own connections rather than opening more than the service takes.
TEST_F(TransportTest, AThousandThreadsOfOneProcessAreEachAnswered) {
    constexpr int threads = 1000;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr int calls = 3;  // each call costs the sanitizers many times more
#else
    constexpr int calls = 12;
#endif
    start_service();
    std::atomic<int> failed{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::string first_failure;
    std::mutex first_failure_mutex;
    {
        std::vector<std::jthread> callers;
        callers.reserve(threads);
        for (int t = 0; t < threads; ++t) {
            callers.emplace_back([&, t] {
                ready.fetch_add(1);
                while (!go.load()) std::this_thread::yield();  // every thread calls at once
                for (int c = 0; c < calls; ++c) {
                    const std::string request =
                        "{\"caller\":\"t" + std::to_string(t) + "-c" + std::to_string(c) + "\"}";
                    const call_outcome got = client().send(0, widen(request));
                    if (got.hr != S_OK || got.result_code != 0) {
                        if (failed.fetch_add(1) == 0) {
                            const std::lock_guard lock(first_failure_mutex);
                            first_failure = request + " -> " + utf8(got.message);
                        }
                    }
                }
                SetErrorInfo(0, nullptr);
            });
        }
        while (ready.load() < threads) std::this_thread::yield();
        go.store(true);
    }
    EXPECT_EQ(failed.load(), 0) << "of " << threads * calls << " calls; the first: " << first_failure;
    EXPECT_EQ(journal_lines().size(), std::size_t{threads * calls}) << "each command handled once";
}

// The sockets this process has open, by inode.
std::set<std::string> open_sockets() {
    std::set<std::string> sockets;
    DIR* fds = ::opendir("/proc/self/fd");
    // A folder that cannot be opened gives an empty set; the check for exactly one kept socket
    // would then fail.
    if (!fds) return sockets;
    while (const dirent* entry = ::readdir(fds)) {
        char target[256];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink does not terminate the text, so the length it returns is used. For entries that
        // are not links, such as the dot folders, it returns -1 and they are skipped.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)).starts_with("socket:")) {
            sockets.emplace(target, static_cast<std::size_t>(n));
        }
    }
    ::closedir(fds);
    return sockets;
}

TEST_F(TransportTest, CallsShareOneKeptConnection) {
    start_service();
    // Sockets open before the first call are subtracted from both later sets, so what remains
    // belongs to the calls.
    const std::set<std::string> before = open_sockets();
    ASSERT_EQ(send(0, u"{}").hr, S_OK);
    std::set<std::string> kept = open_sockets();
    for (const auto& s : before) kept.erase(s);
    ASSERT_EQ(kept.size(), 1u) << "the call keeps its connection open";
    for (int i = 0; i < 20; ++i) ASSERT_EQ(send(0, u"{}").hr, S_OK);
    std::set<std::string> after = open_sockets();
    for (const auto& s : before) after.erase(s);
    // The sets hold inodes, not descriptor numbers. A connection closed and made anew could get
    // the same number again, but it would show as another socket here.
    EXPECT_EQ(after, kept) << "later calls go on the same connection";
    EXPECT_EQ(journal_lines().size(), 21u);
}

// A process opens at most 64 connections: more callers than that wait for one in turn, and a
// caller whose time-out ends while all are in use fails with that said, having sent nothing.
// Every held call takes two seconds in the service. The late call goes as soon as the test sees
// the first 64 connected, not after a fixed sleep that a loaded machine can stretch past the
// first answers; the callers beyond 64 start after it, so that none reads the late call's short
// time-out.
TEST_F(TransportTest, CallersWaitForOneOfTheProcesssConnections) {
    constexpr int callers = 100;
    constexpr std::size_t most_open = 64;
    constexpr auto fill_limit = std::chrono::seconds(20);
    start_service({"--fault", "0=delay:2000"});
    const std::set<std::string> before = open_sockets();
    std::atomic<int> failed{0};
    std::atomic<int> answered{0};
    std::size_t most_seen = 0;
    const auto look = [&] {
        std::set<std::string> now = open_sockets();
        for (const auto& socket : before) now.erase(socket);
        most_seen = std::max(most_seen, now.size());
        return now.size();
    };
    {
        std::vector<std::jthread> held;
        const auto hold = [&](int from, int to) {
            for (int t = from; t < to; ++t) {
                held.emplace_back([&, t] {
                    const std::string request = "{\"held\":" + std::to_string(t) + "}";
                    if (client().send(0, widen(request)).hr != S_OK) failed.fetch_add(1);
                    answered.fetch_add(1);
                    SetErrorInfo(0, nullptr);
                });
            }
        };
        hold(0, static_cast<int>(most_open));
        // A caller connects after reading its settings: with every connection open, each of
        // these has its time-out, and each connection is held for two seconds.
        const auto filling = clock_type::now();
        while (look() < most_open && clock_type::now() - filling < fill_limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(most_seen, most_open) << "connections open at once within " << fill_limit.count() << " s";
        // A call that may wait 200 ms fails.
        ::setenv("ZV_RPC_TIMEOUT_MS", "200", 1);
        const int answered_before = answered.load();
        const auto start = clock_type::now();
        const call_outcome late = client().send(5, u"{\"keyName\":\"late\"}");
        const auto took = clock_type::now() - start;
        ::unsetenv("ZV_RPC_TIMEOUT_MS");
        EXPECT_EQ(late.hr, test_support::call_failed)
            << utf8(late.message) << " (" << answered_before << " held calls were answered when it began)";
        EXPECT_NE(utf8(late.message).find("came free within 200 ms"), std::string::npos) << utf8(late.message);
        EXPECT_LT(took, std::chrono::milliseconds(900)) << "bounded by its own time-out";
        // The rest wait for the held connections; the pool never grows past its bound for them.
        hold(static_cast<int>(most_open), callers);
        for (int more = 0; more < 10; ++more) {
            look();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_EQ(failed.load(), 0) << "every caller that could wait was answered";
    EXPECT_LE(most_seen, most_open) << "connections open at once";
    const std::vector<std::string> lines = journal_lines();
    EXPECT_EQ(lines.size(), std::size_t{callers}) << "the late caller's command never left";
}

TEST_F(TransportTest, AChildProcessTalksOnConnectionsOfItsOwn) {
    constexpr int calls = 300;
    start_service();
    ASSERT_EQ(send(0, u"{}").hr, S_OK);  // a kept connection that the child inherits
    // Parent and child run this at the same time. If they shared the inherited stream, their
    // frames and answers would mix and calls would fail or hear the wrong answer.
    auto calls_answered_right = [this](const char* who) {
        int right = 0;
        for (int i = 0; i < calls; ++i) {
            const std::string name = std::string(who) + std::to_string(i);
            const std::u16string request = widen("{\"packageFamilyName\":\"" + name + "\"}");
            const call_outcome got = send(6, request);
            right += got.hr == S_OK && utf8(got.response) == "{\"result\":{\"installed\":false}}" ? 1 : 0;
        }
        return right;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running the fixture's teardown or exit handlers, which belong
    // to the parent. The exit status is all the child reports, so one wrong answer out of 300
    // makes it 1.
    if (child == 0) ::_exit(calls_answered_right("child") == calls ? 0 : 1);
    EXPECT_EQ(calls_answered_right("parent"), calls) << "calls of the parent answered right";
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit status, so WIFEXITED is asked first and that case
    // fails too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "calls of the child answered wrong";
    SetErrorInfo(0, nullptr);
}

TEST_F(TransportTest, RoundTripCost) {
    constexpr int calls = 2000;
    start_service();
    ASSERT_EQ(send(0, u"{}").hr, S_OK);  // connects once before timing
    const auto start = clock_type::now();
    int failures = 0;
    for (int i = 0; i < calls; ++i) failures += send(0, u"{}").result_code != 0 ? 1 : 0;
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(clock_type::now() - start);
    EXPECT_EQ(failures, 0);
    const double per_call = static_cast<double>(took.count()) / calls;
    RecordProperty("microseconds_per_call", std::to_string(per_call));
    std::printf("[ measure  ] one call on a kept connection: %.1f us\n", per_call);
    // The limit is 5 ms on average, or 10 seconds for the 2000 calls. It is far above the expected
    // cost, so a busy machine passes while a wait or a timeout inside each call does not.
    EXPECT_LT(per_call, 5000.0) << "a call should cost microseconds, not milliseconds";
}

}  // namespace
}  // namespace transport_test
