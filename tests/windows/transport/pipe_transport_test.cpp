// The RPC client's named-pipe transport against a pipe server inside the test: round trips,
// failures by kind, time-outs, the kept connections and the check of who listens.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "leak_check.h"
#include "object_owner.h"
#include "pipe_server.h"
#include "rpc_client_library.h"
#include "thread_error.h"
#include "win32/account_sid.h"
#include "win32/text.h"

namespace transport_test {
namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// Expected where no acceptable server was found, so no command was delivered.
constexpr HRESULT server_unavailable = static_cast<HRESULT>(0x800706BA);
// Expected where the answer was missing or malformed, and also where the time-out ran out, even if
// that happened while still waiting for a free instance.
constexpr HRESULT call_failed = static_cast<HRESULT>(0x800706BE);

// Changes the environment of the whole process, which the client shares. Tests also change
// settings between two calls and expect the next call to follow them.
void set_setting(const wchar_t* name, const std::wstring& value) { SetEnvironmentVariableW(name, value.c_str()); }
// A null value removes the variable, so the client falls back to its default; that differs from
// setting an empty text.
void clear_setting(const wchar_t* name) { SetEnvironmentVariableW(name, nullptr); }

// The SID of the user this test runs as, as text.
std::wstring own_sid() {
    std::string why;
    const std::optional<win32::account_sid> self = win32::this_process_user(why);
    // An unknown user gives an empty text, which equals no pipe owner, so a comparison with it is
    // simply false.
    return self ? win32::wide(self->text()) : L"";
}

// The owner of the pipes that this test's servers make.
std::wstring pipes_owner() { return win32::wide(test_support::owner_of_new_objects()); }

// The same answer to every request.
pipe_server::script answering(std::int32_t code, std::u16string response) {
    // Captured by value, because the script runs on server threads long after this function has
    // returned.
    return [code, response](const zvrpc::request_frame&) { return answer(code, response); };
}

// Sends the bytes as given, so a test can answer with something that is no valid response frame.
pipe_server::script replying(reply r) {
    return [r](const zvrpc::request_frame&) { return r; };
}

std::vector<std::byte> bytes_of(std::initializer_list<unsigned> values) {
    std::vector<std::byte> bytes;
    for (unsigned v : values) bytes.push_back(std::byte(v));
    return bytes;
}

// Each test gets its own pipe name, settings and loaded client. Scripts often capture locals of
// the test body by reference while the server lives on until TearDown, so no call may still be
// under way when the body returns.
class PipeTransportTest : public test_support::LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        // A world of its own per test: kept connections of an earlier one never serve it.
        static int worlds = 0;
        // The process id separates test binaries that run at the same time, the counter separates
        // tests within one: process 1234 gives zvtransport1234-1. and then zvtransport1234-2. as
        // prefixes.
        m_prefix = L"zvtransport" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++worlds) + L".";
        set_setting(L"ZV_RPC_PIPE_PREFIX", m_prefix);
        // Long enough for ordinary calls; the time-out tests replace it with a much shorter one.
        set_setting(L"ZV_RPC_TIMEOUT_MS", L"5000");
        set_setting(L"ZV_RPC_SERVICE_SID", pipes_owner());  // the servers here are the test's own
        m_client.emplace();
    }
    void TearDown() override {
        // Stopping the server first joins its threads, so no script runs any more while the client
        // goes and the settings are cleared.
        m_server.reset();
        m_client.reset();
        // The environment outlives the test, so a value left here would reach the next one,
        // including values that a table row had set.
        clear_setting(L"ZV_RPC_PIPE_PREFIX");
        clear_setting(L"ZV_RPC_TIMEOUT_MS");
        clear_setting(L"ZV_RPC_SERVICE_SID");
        // Asked after the client object is gone: whatever still keeps the library loaded was left
        // behind by the calls of this test.
        EXPECT_EQ(rpc_client_library::can_unload(), S_OK) << "objects of the RPC client's library still live";
        LeakCheckedTest::TearDown();
    }

public:  // table rows arrange the world through these
    // Built from m_prefix and not from the setting, so a row that changes ZV_RPC_PIPE_PREFIX still
    // has its server at the original name, where a stray call would be noticed.
    std::wstring pipe_path() const { return L"\\\\.\\pipe\\" + m_prefix + L"ZVSysInfoRpcEndpoint"; }
    // The returned reference holds until the next listen or TearDown.
    pipe_server& listen(pipe_server::script script, DWORD instances = PIPE_UNLIMITED_INSTANCES) {
        m_server = std::make_unique<pipe_server>(pipe_path(), std::move(script), instances);
        return *m_server;
    }
    // Null where a row started no server or made a bare pipe itself.
    pipe_server* server() const { return m_server.get(); }
    call_outcome send(std::uint32_t command_id, std::u16string_view request,
                      std::u16string_view endpoint_name = endpoint) const {
        return m_client->send(command_id, request, endpoint_name);
    }
    // Opens the pipe as another client would and keeps it open until the returned handle closes.
    HANDLE occupy() const {
        // Sends nothing, yet the server counts it as a connection and serves it until the handle
        // closes. The caller owns the handle, which is INVALID_HANDLE_VALUE on failure.
        return CreateFileW(pipe_path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }

private:
    std::wstring m_prefix;
    std::unique_ptr<pipe_server> m_server;
    std::optional<rpc_client_library> m_client;
};

struct round_trip {
    const char* name;
    std::uint32_t command_id;
    std::u16string request;
    std::int32_t result_code;
    std::u16string response;
};

TEST_F(PipeTransportTest, CommandsAndAnswersArriveUnchanged) {
    // The length is given because a constructor taking only the pointer would stop at the embedded
    // NUL and keep one unit of the five.
    const std::u16string odd_units(u"a\0b\xD800z", 5);  // an embedded NUL and an unpaired surrogate
    const round_trip rows[] = {
        {"a short command", 4, u"{\"q\":1}", 0, u"{\"a\":2}"},
        {"empty texts", 0, u"", 0, u""},
        {"units that are no text", 9, odd_units, 0x20000003, odd_units},
        {"1 MiB each way", 17, std::u16string(512 * 1024, u'r'), 0, std::u16string(512 * 1024, u'a')},
    };
    // The script reads this on a server thread. The row is set before the call starts and stays
    // the same until the call has returned, so each request meets its own row.
    std::atomic<const round_trip*> current = nullptr;
    pipe_server& server = listen([&](const zvrpc::request_frame&) {
        const round_trip* row = current.load();
        return answer(row->result_code, row->response);
    });
    std::size_t served = 0;
    for (const round_trip& row : rows) {
        current = &row;
        const call_outcome outcome = send(row.command_id, row.request);
        ASSERT_EQ(outcome.hr, S_OK) << row.name;
        EXPECT_EQ(outcome.result_code, row.result_code) << row.name;
        // Compared inside EXPECT_TRUE, so that a mismatch in the 1 MiB row prints a size and not
        // half a million units.
        EXPECT_TRUE(outcome.response == row.response) << row.name << ": " << outcome.response.size() << " units";
        const auto requests = server.requests();
        // Exactly one more request per row: a command sent twice would show here even if the call
        // itself succeeded.
        ASSERT_EQ(requests.size(), ++served) << row.name;
        EXPECT_EQ(requests.back().command_id, row.command_id) << row.name;
        EXPECT_TRUE(requests.back().endpoint == endpoint) << row.name;
        EXPECT_TRUE(requests.back().service == service) << row.name;
        EXPECT_TRUE(requests.back().request == row.request) << row.name;
    }
    EXPECT_EQ(server.connections(), 1) << "every call after the first goes on the kept connection";
}

// A row's name as a test name: its letters and digits.
template <typename Row>
std::string name_of(const testing::TestParamInfo<Row>& info) {
    std::string name;
    bool word = true;
    for (const char* c = info.param.name; *c; ++c) {
        const bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        // Starts each word with a capital and drops the rest: "nobody listens" becomes
        // NobodyListens, and "ZV_RPC_TIMEOUT_MS of 0" becomes ZVRPCTIMEOUTMSOf0. GoogleTest wants
        // unique names within a suite, so two rows must not differ in punctuation alone.
        if (alnum) name += word && *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
        word = !alnum;
    }
    return name;
}

// One way in which a call must fail. The arrange function runs after SetUp and may therefore
// override its settings. The endpoint name is a view, so it must refer to text that outlives the
// table, such as a literal.
struct failing_world {
    const char* name;
    std::function<void(PipeTransportTest&)> arrange;
    std::u16string_view endpoint_name;
    HRESULT expected;
    std::size_t requests_seen;  // by the server: a command goes at most once, and never to a stranger
};

const failing_world failing_worlds[] = {
    {"nobody listens", [](PipeTransportTest&) {}, endpoint, server_unavailable, 0},
    {"the pipe is owned by another account than the one expected",
     [](PipeTransportTest& t) {
         set_setting(L"ZV_RPC_SERVICE_SID", L"S-1-5-18");  // no test process runs as LocalSystem
         t.listen(answering(0, u"{}"));
     },
     endpoint, server_unavailable, 0},
    {"a list of expected owners that names none of the pipe's",
     [](PipeTransportTest& t) {
         // Checks that a list is compared entry by entry and that a longer list is no looser than
         // a single SID.
         set_setting(L"ZV_RPC_SERVICE_SID", L"S-1-5-18,S-1-5-32-544");
         t.listen(answering(0, u"{}"));
     },
     endpoint, server_unavailable, 0},
    {"an answer that is not ours",
     [](PipeTransportTest& t) {
         // The connection stays open after these bytes, so the client gets no end of stream to
         // tell it that the answer is wrong.
         t.listen(replying({bytes_of({'H', 'T', 'T', 'P', '/', '1', '.', '1', ' ', '2', '0', '0'})}));
     },
     endpoint, call_failed, 1},
    {"a request frame for an answer",
     [](PipeTransportTest& t) { t.listen(replying({zvrpc::encode_request(1, u"a", u"b", u"c")})); }, endpoint,
     call_failed, 1},
    {"an answer cut short, then the connection ends",
     [](PipeTransportTest& t) {
         auto bytes = zvrpc::encode_response(0, u"complete");
         // The header still announces the full payload, three bytes more than arrive. The reply
         // then closes the connection, so the client meets its end in the middle of a frame.
         bytes.resize(bytes.size() - 3);
         t.listen(replying({bytes, true}));
     },
     endpoint, call_failed, 1},
    {"bytes beyond the answer",
     [](PipeTransportTest& t) {
         auto bytes = zvrpc::encode_response(0, u"{}");
         // The header's size is unchanged, so the frame itself is complete and one byte follows
         // it. On a kept connection that byte would stand in front of the next answer, so the call
         // must fail although its own answer could be read.
         bytes.push_back(std::byte{0});
         t.listen(replying({bytes}));
     },
     endpoint, call_failed, 1},
    {"an answer whose lengths do not add up",
     [](PipeTransportTest& t) {
         auto bytes = zvrpc::encode_response(0, u"{}");
         // Only a byte within the payload changes. The header and the number of bytes sent still
         // agree, so the fault shows only when the payload itself is decoded.
         bytes[zvrpc::frame_header_size + 4] = std::byte{9};  // the text claims 9 units in a payload of 2
         t.listen(replying({bytes}));
     },
     endpoint, call_failed, 1},
    {"the connection ends before the answer",
     [](PipeTransportTest& t) {
         // With no bytes write_all succeeds at once, and the connection closes after the command
         // was read.
         t.listen(replying({{}, true}));
     },
     endpoint, call_failed, 1},
    {"ZV_RPC_SERVICE_SID that names no account",
     [](PipeTransportTest& t) {
         // One character too many after a valid SID. The setting must be refused as a whole, not
         // read up to the x and not replaced by the default owners.
         set_setting(L"ZV_RPC_SERVICE_SID", L"S-1-5-18x");
         t.listen(answering(0, u"{}"));
     },
     endpoint, E_INVALIDARG, 0},
    {"ZV_RPC_SERVICE_SID with an empty entry",
     [](PipeTransportTest& t) {
         // The first entry does name the pipe's owner, so the call would succeed if the empty
         // entry after the comma were skipped.
         set_setting(L"ZV_RPC_SERVICE_SID", pipes_owner() + L",");
         t.listen(answering(0, u"{}"));
     },
     endpoint, E_INVALIDARG, 0},
    {"ZV_RPC_PIPE_PREFIX that could name another pipe",
     [](PipeTransportTest& t) {
         set_setting(L"ZV_RPC_PIPE_PREFIX", L"..\\other");
         t.listen(answering(0, u"{}"));
     },
     endpoint, E_INVALIDARG, 0},
    {"ZV_RPC_TIMEOUT_MS of 0",
     [](PipeTransportTest& t) {
         // Zero is an invalid setting here, not a request to wait without limit.
         set_setting(L"ZV_RPC_TIMEOUT_MS", L"0");
         t.listen(answering(0, u"{}"));
     },
     endpoint, E_INVALIDARG, 0},
    {"an endpoint name that is no plain name", [](PipeTransportTest& t) { t.listen(answering(0, u"{}")); },
     u"..\\ZVSysInfoRpcEndpoint", E_INVALIDARG, 0},
};

class FailingWorld : public PipeTransportTest, public testing::WithParamInterface<failing_world> {};

// Checks the code of the failure and also what reached the server, since a call may fail with the
// right code after sending something it should have kept back.
TEST_P(FailingWorld, FailsWithItsCode) {
    const failing_world& row = GetParam();
    row.arrange(*this);
    EXPECT_EQ(send(5, u"{}", row.endpoint_name).hr, row.expected);
    // The row where nobody listens has no server to ask.
    if (server()) {
        EXPECT_EQ(server()->requests().size(), row.requests_seen);
        // A refused server may still count one connection, because the client has to open the pipe
        // before it can check the owner. A second one would mean that the call was tried again.
        EXPECT_LE(server()->connections(), 1) << "a command goes at most once";
        EXPECT_EQ(server()->stray_bytes(), 0u) << "part of a command was sent";
    }
}

// Each row runs as its own test with a fresh fixture, for example
// Rows/FailingWorld.FailsWithItsCode/NobodyListens.
INSTANTIATE_TEST_SUITE_P(Rows, FailingWorld, testing::ValuesIn(failing_worlds), name_of<failing_world>);

// One way in which a call can hang, each at another stage: waiting for the answer, for a free
// instance, or for its own write to finish.
struct late_world {
    const char* name;
    std::function<HANDLE(PipeTransportTest&)> arrange;  // a handle that the row holds until the call has ended
    std::size_t request_units;
};

const late_world late_worlds[] = {
    {"no answer comes",
     [](PipeTransportTest& t) -> HANDLE {
         // The third field is never: the server reads the command and then holds the connection
         // open, silent, until TearDown stops it.
         t.listen(replying({{}, false, true}));
         return nullptr;
     },
     2},
    {"every instance of the pipe serves another client",
     [](PipeTransportTest& t) {
         // With a limit of one instance, the client opened on the next line takes the only one.
         // The pipe's name exists but is busy, which is not the same as nobody listening.
         t.listen(answering(0, u"{}"), 1);
         return t.occupy();
     },
     2},
    {"the server reads nothing of a 1 MiB command",
     [](PipeTransportTest& t) {
         // An instance that nobody serves: the client connects, and its write fills the pipe.
         static test_support::test_security security;  // with an owner, which the client checks first
         // The command is 512 * 1024 units, or 1 MiB, against buffers of 4096 bytes, and nothing
         // reads this end. The returned handle is the server's end, so closing it early would
         // break the connection instead of letting the call time out.
         return CreateNamedPipeW(t.pipe_path().c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE, 1,
                                 4096, 4096, 0, security.attributes());
     },
     512 * 1024},
};

class LateWorld : public PipeTransportTest, public testing::WithParamInterface<late_world> {};

TEST_P(LateWorld, TimeOutBoundsTheWholeCall) {
    constexpr auto timeout = 300ms;
    // Replaces the 5000 ms of SetUp, before the call that it has to bound.
    set_setting(L"ZV_RPC_TIMEOUT_MS", std::to_wstring(timeout.count()));
    // Held until the call has returned: releasing it sooner would free the busy instance or end
    // the pipe, and the call would no longer hang.
    const HANDLE held = GetParam().arrange(*this);
    const steady::time_point start = steady::now();
    const call_outcome outcome = send(5, std::u16string(GetParam().request_units, u'x'));
    const auto took = steady::now() - start;
    if (held && held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(outcome.hr, call_failed);
    // Together the bounds accept 295 ms to just under 2300 ms. The lower one allows for clocks
    // that advance in steps; the upper one leaves room for a slow machine but still fails if the
    // 5000 ms of SetUp were used.
    EXPECT_GE(took, timeout - 5ms) << "the call gave up early";
    EXPECT_LT(took, timeout + 2s) << "the time-out did not bound the call";
}

INSTANTIATE_TEST_SUITE_P(Rows, LateWorld, testing::ValuesIn(late_worlds), name_of<late_world>);

TEST_F(PipeTransportTest, ConcurrentCallsEachGetTheirOwnAnswer) {
    // Echoes the request, so an answer delivered to the wrong caller is recognised by its text. It
    // runs on several server threads at once and therefore shares no state.
    pipe_server& server = listen([](const zvrpc::request_frame& request) { return answer(0, request.request); });
    constexpr int threads = 8, calls = 25;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            for (int c = 0; c < calls; ++c) {
                // Each of the 200 texts is different: the letter tells the caller and the number
                // of c's the call. Caller 2 in its call 3 sends {"caller":c,"call":cccc}.
                const std::u16string request =
                    u"{\"caller\":" + std::u16string(1, u'a' + t) + u",\"call\":" + std::u16string(c + 1, u'c') + u"}";
                const call_outcome outcome = send(static_cast<std::uint32_t>(c), request);
                // Only counted here; the main thread checks the total once all callers are joined.
                if (outcome.hr != S_OK || outcome.response != request) ++wrong;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0) << "calls that failed or got another call's answer";
    EXPECT_EQ(server.requests().size(), std::size_t{threads * calls}) << "each command exactly once";
    // At most eight calls are under way at once, so eight connections are enough if each goes back
    // for reuse. Without reuse there would be up to 200.
    EXPECT_LE(server.connections(), threads) << "the kept connections were not reused";
}

TEST_F(PipeTransportTest, ABusyPipeIsWaitedForUntilAnInstanceComesFree) {
    // With one instance the server cannot open a second. Once the occupying client has gone,
    // listen_on disconnects that instance and listens on it again, and that is what the waiting
    // call gets.
    listen(answering(0, u"{\"free\":true}"), 1);
    const HANDLE held = occupy();
    // Checked before the thread exists: a failed ASSERT returns from the test, and destroying a
    // thread that was not joined ends the process.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread release([held] {
        // Long enough for the call to find the pipe busy, and far below its 5000 ms time-out.
        std::this_thread::sleep_for(200ms);
        CloseHandle(held);
    });
    const call_outcome outcome = send(5, u"{}");
    release.join();
    EXPECT_EQ(outcome.hr, S_OK);
    EXPECT_TRUE(outcome.response == u"{\"free\":true}");
}

TEST_F(PipeTransportTest, AKeptConnectionClosedByTheServerIsReplacedOnce) {
    std::atomic<int> answered = 0;
    pipe_server& server = listen([&](const zvrpc::request_frame&) {
        reply r = answer(0, u"{}");
        // True for the first answer only, so the replacement connection stays open.
        r.close_after = ++answered == 1;  // as the service ends an idle connection
        return r;
    });
    ASSERT_EQ(send(1, u"{\"n\":1}").hr, S_OK);
    // Without this wait the second command could still go out on the first connection before the
    // server closed it. It would then be lost after leaving, which is the case of the next test,
    // not this one.
    ASSERT_TRUE(server.wait_ended(1, 5000)) << "the server did not end the first connection";
    const call_outcome second = send(2, u"{\"n\":2}");
    EXPECT_EQ(second.hr, S_OK) << "the closed connection was not replaced";
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u) << "each command exactly once";
    EXPECT_EQ(requests[0].command_id, 1u);
    EXPECT_EQ(requests[1].command_id, 2u);
    // The closed connection and its single replacement.
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(server.stray_bytes(), 0u);
}

TEST_F(PipeTransportTest, AKeptConnectionLostAfterTheCommandLeftFailsTheCall) {
    std::atomic<int> answered = 0;
    pipe_server& server = listen([&](const zvrpc::request_frame&) {
        reply r = answer(0, u"{}");
        // The first answer is normal and leaves a kept connection. The second request is read and
        // recorded, then the connection closes with nothing written.
        if (++answered == 2) r = {{}, true};  // the command arrived; the answer never comes
        return r;
    });
    ASSERT_EQ(send(1, u"{}").hr, S_OK);
    // The client cannot tell whether the command was carried out, so repeating it could do the
    // work twice. That is why this call fails, while a connection found closed before sending is
    // replaced.
    EXPECT_EQ(send(2, u"{}").hr, call_failed);
    EXPECT_EQ(server.requests().size(), 2u) << "the command that may have been served was sent again";
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(PipeTransportTest, AKeptConnectionServesOnlyCallersExpectingTheSameOwners) {
    pipe_server& server = listen(answering(0, u"{}"));
    ASSERT_EQ(send(1, u"{}").hr, S_OK) << "the pipe's owner named";
    // The client stays loaded and the first connection is still kept, so only the expected owners
    // differ from the call before.
    set_setting(L"ZV_RPC_SERVICE_SID", L"S-1-5-18");
    EXPECT_EQ(send(2, u"{}").hr, server_unavailable)
        << "the connection checked for one owner served a caller expecting LocalSystem";
    if (test_support::platform_records_errors()) {  // Wine keeps no message
        const test_support::thread_error error = test_support::take_thread_error();
        const std::string message = win32::narrow(std::wstring(error.message.begin(), error.message.end()));
        EXPECT_NE(message.find("owned by " + win32::narrow(pipes_owner())), std::string::npos) << message;
        EXPECT_NE(message.find("S-1-5-18 (ZV_RPC_SERVICE_SID)"), std::string::npos) << message;
        // The server runs inside this test, so the process that the message names is this one.
        EXPECT_NE(message.find("served by process " + std::to_string(GetCurrentProcessId())), std::string::npos)
            << message;
    }
    // This list accepts the pipe's owner as the first setting did, but it is another set of
    // owners, so the call opens a connection of its own.
    set_setting(L"ZV_RPC_SERVICE_SID", L"S-1-5-18," + pipes_owner());
    EXPECT_EQ(send(3, u"{}").hr, S_OK) << "the pipe's owner in a list";
    const auto requests = server.requests();
    // The refused call left no request, so the second one recorded is command 3.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].command_id, 3u);
    EXPECT_EQ(server.connections(), 3) << "one connection per expected owners, and one refused";
    EXPECT_EQ(server.stray_bytes(), 0u) << "something was sent to a server before it was checked";
}

// A pipe whose owner cannot be read is refused before anything is sent. Wine gives a pipe made
// without a security descriptor no owner at all; Windows gives every pipe one.
TEST_F(PipeTransportTest, APipeWithoutAnOwnerIsRefused) {
    // Made directly, because pipe_server passes a security descriptor with an owner. No thread
    // serves this pipe, so whatever a client wrote would stay in it to be found.
    const HANDLE bare = CreateNamedPipeW(pipe_path().c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE,
                                         1, 4096, 4096, 0, nullptr);
    ASSERT_NE(bare, INVALID_HANDLE_VALUE);
    std::string why;
    const bool has_owner = win32::owner_of_object(bare, why).has_value();
    if (has_owner) {
        // GTEST_SKIP returns from the test, so the handle has to be closed first.
        CloseHandle(bare);
        GTEST_SKIP() << "this system gives every pipe an owner";
    }
    EXPECT_EQ(send(1, u"{}").hr, server_unavailable);
    DWORD waiting = 0;  // what a client wrote stays readable after it has gone
    PeekNamedPipe(bare, nullptr, 0, nullptr, &waiting, nullptr);
    EXPECT_EQ(waiting, 0u) << "bytes were sent to a pipe whose owner is not known";
    CloseHandle(bare);
}

// Without the setting the client trusts LocalSystem, Administrators and this user: what a pipe
// made here gets on Windows (this user, or Administrators when elevated); under Wine every
// object's owner is one SID that is none of them, and the call is refused before anything goes.
TEST_F(PipeTransportTest, TheDefaultOwnersAreTheSystemsAccountsAndThisUser) {
    // Undoes what SetUp set, so that the client uses its built-in owners.
    clear_setting(L"ZV_RPC_SERVICE_SID");
    pipe_server& server = listen(answering(0, u"{}"));
    const std::wstring owner = pipes_owner();
    // Works out the result from the owner that pipes really get here, so the same test holds on
    // different systems. An owner of S-1-5-32-544 means S_OK and one request; an owner that is
    // none of the three means a refusal and no request.
    const bool expected = owner == L"S-1-5-18" || owner == L"S-1-5-32-544" || owner == own_sid();
    const call_outcome outcome = send(1, u"{}");
    EXPECT_EQ(outcome.hr, expected ? S_OK : server_unavailable) << "pipe owner " << win32::narrow(owner);
    EXPECT_EQ(server.requests().size(), expected ? 1u : 0u);
    EXPECT_EQ(server.stray_bytes(), 0u) << "something was sent to a server before it was checked";
}

}  // namespace
}  // namespace transport_test
