// What the client reports when the service is absent, dies, misbehaves on purpose, or is not
// the one it should be; and that bad frames do not bring the service down.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "elapsed.h"
#include "rpc_status.h"
#include "transport_fixture.h"

namespace transport_test {
namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

using test_support::call_failed;
using test_support::server_unavailable;
using test_support::since;

TEST_F(TransportTest, NobodyListeningFailsAtOnce) {
    struct absent {
        const char* row;
        void (*arrange)(TransportTest&);
    };
    // Each row leaves the client with nobody to talk to in another way.
    const absent rows[] = {
        {"no runtime folder", [](TransportTest&) {}},
        {"runtime folder without socket",
         [](TransportTest& t) { ASSERT_EQ(::mkdir(t.m_runtime_dir.c_str(), 0700), 0); }},
        {"socket left by a crashed service", [](TransportTest& t) { t.start_service().end(ending::crash); }},
    };
    for (const absent& row : rows) {
        row.arrange(*this);
        const auto start = clock_type::now();
        const call_outcome got = send(0, u"{}");
        const auto took = since(start);
        EXPECT_EQ(got.hr, server_unavailable) << row.row;
        EXPECT_FALSE(got.message.empty()) << row.row << ": the failure carries a message";
        EXPECT_LT(took, 250ms) << row.row;
        EXPECT_TRUE(got.response_is_null) << row.row;
        RecordProperty(std::string("ms_") + row.row, std::to_string(took.count()));
    }
}

TEST_F(TransportTest, ServiceKilledMidCallFailsTheCall) {
    service_child& running = start_service({"--fault", "0=delay:5000"});
    const auto start = clock_type::now();
    auto call = std::async(std::launch::async, [this] {
        call_outcome got = send(0, u"{}");
        SetErrorInfo(0, nullptr);
        return got;
    });
    // Waits until the service holds the command, then kills it.
    while (journal_lines().empty() && since(start) < 3s) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(journal_lines().size(), 1u) << "the service never received the command";
    running.end(ending::crash);
    ASSERT_EQ(call.wait_for(2s), std::future_status::ready) << "the client did not notice the lost connection";
    const call_outcome got = call.get();
    EXPECT_EQ(got.hr, call_failed) << utf8(got.message);
    EXPECT_LT(since(start), 2s);
}

// Each fault is bound to a command id, so one service can show them all, and command 21, which has
// none, shows that the others are unaffected.
TEST_F(TransportTest, InjectedFaultsReachTheClient) {
    ::setenv("ZV_RPC_TIMEOUT_MS", "300", 1);
    start_service({"--fault", "0=code:0x20000002", "--fault", "2=code:-1", "--fault", "4=malformed", "--fault",
                   "8=delay:2000", "--fault", "10=delay:30", "--fault", "11=drop"});
    struct row {
        const char* row;
        std::uint32_t command;
        HRESULT hr;
        std::int32_t code;
        std::u16string response;
    };
    // The client's limit is 300 ms: the 2000 ms delay of command 8 must end as a failed call, and
    // the 30 ms delay of command 10 must still give the normal answer. An injected code, even a
    // negative one, arrives in result_code with S_OK, whereas a dropped connection fails the
    // HRESULT.
    const row rows[] = {
        {"code fault", 0, S_OK, 0x20000002, u""},
        {"negative code fault", 2, S_OK, -1, u""},
        {"malformed answer, unit for unit", 4, S_OK, 0, std::u16string(u"this is not JSON\0\xD800 text", 22)},
        {"delay past the client's timeout", 8, call_failed, 0, u""},
        {"delay within the client's timeout", 10, S_OK, 0, u"{\"result\":{\"startingPoint\":1}}"},
        {"dropped connection", 11, call_failed, 0, u""},
        {"command without a fault", 21, S_OK, 0, u"{\"result\":{\"sleepState\":0}}"},
    };
    for (const row& r : rows) {
        const auto start = clock_type::now();
        const call_outcome got = send(r.command, u"{}");
        EXPECT_EQ(got.hr, r.hr) << r.row << ": " << utf8(got.message);
        if (FAILED(r.hr)) {
            EXPECT_FALSE(got.message.empty()) << r.row;
            // The limit lies below the 2000 ms delay, so a client that sat out the delay instead
            // of its time-out would fail here.
            EXPECT_LT(since(start), 1500ms) << r.row << ": the client waited past its timeout";
            // A failed call has no answer to compare, so the row's code and response are not
            // looked at.
            continue;
        }
        EXPECT_EQ(got.result_code, r.code) << r.row;
        EXPECT_EQ(got.response, r.response) << r.row << ": got " << utf8(got.response);
    }
}

TEST_F(TransportTest, ServesItsOwnUserUnlessDenied) {
    const std::string own = std::to_string(::getuid());
    const std::string other = std::to_string(::getuid() + 4242);
    struct row {
        const char* row;
        std::vector<std::string> options;
        std::int32_t code;
    };
    const row rows[] = {
        {"by default", {}, 0},
        {"another user allowed too", {"--allow-uid", other}, 0},
        {"a system service", {"--system"}, 0},
        {"a system service narrowed to another user", {"--system", "--allow-uid", other}, 0},
        {"another user denied", {"--deny-uid", other}, 0},
        {"its own user denied", {"--deny-uid", own}, 0x20000005},
        {"its own user denied, though allowed", {"--allow-uid", own, "--deny-uid", own}, 0x20000005},
    };
    for (const row& r : rows) {
        std::filesystem::remove_all(m_journal);
        start_service(r.options);
        const call_outcome got = send(0, u"{}");
        ASSERT_EQ(got.hr, S_OK) << r.row << ": " << utf8(got.message);
        EXPECT_EQ(got.result_code, r.code) << r.row;
        EXPECT_EQ(journal_lines().empty(), r.code != 0) << r.row << ": the journal holds what was served";
        ASSERT_EQ(service().end(ending::clean), 0) << r.row;
    }
}

// The service stays the same throughout; what changes is what the client expects or finds. First
// it is told to expect another uid, then the folder is opened to all users. The second row unsets
// the variable so that the folder's mode is the one thing wrong.
TEST_F(TransportTest, ClientRefusesAServiceOfAnotherUser) {
    start_service();
    struct row {
        const char* row;
        void (*arrange)(TransportTest&);
    };
    const row rows[] = {
        {"service uid set to another user",
         [](TransportTest&) { ::setenv("ZV_RPC_SERVICE_UID", std::to_string(::getuid() + 4242).c_str(), 1); }},
        {"runtime folder writable by others",
         [](TransportTest& t) {
             ::unsetenv("ZV_RPC_SERVICE_UID");
             ::chmod(t.m_runtime_dir.c_str(), 0777);
         }},
    };
    for (const row& r : rows) {
        r.arrange(*this);
        const call_outcome got = send(0, u"{}");
        EXPECT_EQ(got.hr, server_unavailable) << r.row;
        EXPECT_FALSE(got.message.empty()) << r.row << ": the message says why";
    }
    // Checked after both rows: an entry would mean that a command went out before the refusal.
    EXPECT_TRUE(journal_lines().empty()) << "the client sent a command before checking who listens";
}

TEST_F(TransportTest, EndpointNamesNeverLeaveTheRuntimeFolder) {
    start_service();
    const std::u16string names[] = {
        u"",
        u".",
        u"..",
        u"../ZVSysInfoRpcEndpoint",
        u".ZVSysInfoRpcEndpoint",
        u"run/ZVSysInfoRpcEndpoint",
        u"/tmp/ZVSysInfoRpcEndpoint",
        u"ZVSysInfo RpcEndpoint",
        u"ZVSysInfoRpcEndpo\u00EFnt",
        std::u16string(u"ZVSysInfoRpcEndpoint\0x", 22),
    };
    for (const auto& name : names) {
        const call_outcome got = client().send(0, u"{}", name);
        EXPECT_EQ(got.hr, E_INVALIDARG) << "endpoint '" << utf8(name) << "'";
    }
    const call_outcome good = client().send(0, u"{}", u"Other-Endpoint_1.v2");
    EXPECT_EQ(good.hr, server_unavailable) << "a plain name is looked up, and nobody listens there";
    EXPECT_TRUE(journal_lines().empty());
}

// The time-out rows try both sides of the range, a number too large for 64 bits, a sign and a unit
// suffix. The message must state the range, or say that the value is not a user id.
TEST_F(TransportTest, SettingsOutOfBoundsAreRefusedByName) {
    start_service();
    struct row {
        const char* variable;
        const char* value;
        const char* message_names;
    };
    const row rows[] = {
        {"ZV_RPC_TIMEOUT_MS", "0", "from 1 to 3600000"},
        {"ZV_RPC_TIMEOUT_MS", "3600001", "from 1 to 3600000"},
        {"ZV_RPC_TIMEOUT_MS", "99999999999999999999999", "from 1 to 3600000"},
        {"ZV_RPC_TIMEOUT_MS", "-5", "from 1 to 3600000"},
        {"ZV_RPC_TIMEOUT_MS", "10s", "from 1 to 3600000"},
        {"ZV_RPC_SERVICE_UID", "root", "not a user id"},
    };
    // Each variable is set for one call and removed before the checks, so a row cannot fail
    // because of the setting before it.
    for (const row& r : rows) {
        ::setenv(r.variable, r.value, 1);
        const call_outcome got = send(0, u"{}");
        ::unsetenv(r.variable);
        EXPECT_EQ(got.hr, E_INVALIDARG) << r.variable << "=" << r.value;
        EXPECT_NE(utf8(got.message).find(r.message_names), std::string::npos)
            << r.variable << "=" << r.value << ": " << utf8(got.message);
    }
    ::setenv("ZV_RPC_TIMEOUT_MS", "3600000", 1);
    EXPECT_EQ(send(0, u"{}").hr, S_OK) << "the largest time-out is taken";
    ::setenv("ZV_RPC_TIMEOUT_MS", "1", 1);
    // One millisecond may run out before the answer comes, so the test rules out the refusal and
    // does not demand success.
    EXPECT_NE(send(0, u"{}").hr, E_INVALIDARG) << "and the smallest";
    // At most the two accepted calls can be in the journal; the 1 ms call may have ended before
    // its command arrived.
    EXPECT_TRUE(journal_lines().size() <= 2) << "no refused setting let a command through";
}

// The client keeps what it read of the settings between calls; each change must still count
// from the very next call on the same thread, and so must its undoing.
TEST_F(TransportTest, AChangedSettingCountsFromTheNextCall) {
    start_service();
    ASSERT_EQ(send(21, u"{}").hr, S_OK);
    const std::string elsewhere = m_root + "/elsewhere";
    std::filesystem::create_directory(elsewhere);
    struct row {
        const char* row;
        const char* variable;
        std::string value;  // empty: unset
        HRESULT hr;
        const char* message_names;
    };
    const row rows[] = {
        {"a runtime folder where nobody listens", "ZV_RPC_RUNTIME_DIR", elsewhere, server_unavailable, "elsewhere"},
        {"the service's folder again", "ZV_RPC_RUNTIME_DIR", m_runtime_dir, S_OK, ""},
        {"a service uid nobody runs as", "ZV_RPC_SERVICE_UID", std::to_string(::getuid() + 4242), server_unavailable,
         "uid"},
        {"no service uid again", "ZV_RPC_SERVICE_UID", "", S_OK, ""},
        {"a time-out out of range", "ZV_RPC_TIMEOUT_MS", "0", E_INVALIDARG, "from 1 to 3600000"},
        {"no time-out again", "ZV_RPC_TIMEOUT_MS", "", S_OK, ""},
    };
    for (const row& r : rows) {
        if (r.value.empty()) {
            ::unsetenv(r.variable);
        } else {
            ::setenv(r.variable, r.value.c_str(), 1);
        }
        const call_outcome got = send(21, u"{}");
        EXPECT_EQ(got.hr, r.hr) << r.row << ": " << utf8(got.message);
        EXPECT_NE(utf8(got.message).find(r.message_names), std::string::npos) << r.row << ": " << utf8(got.message);
    }
}

// Raw bytes to the service's socket, and whether the service closed the connection.
class raw_connection {
public:
    // Close-on-exec keeps the descriptor out of processes started later, which would otherwise
    // hold the connection open after this object closes it.
    explicit raw_connection(const std::string& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field into a zeroed address, so the path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~raw_connection() { ::close(m_fd); }
    bool connected() const { return m_connected; }
    // MSG_NOSIGNAL matters because the service may already have closed: the write then fails with
    // an error, where SIGPIPE would end the test program. The result is dropped, as the tests
    // judge by closed_by_peer.
    void send(const std::vector<unsigned char>& bytes) const {
        (void)::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // True when the peer closed without sending anything, within two seconds.
    bool closed_by_peer() const {
        pollfd p{m_fd, POLLIN, 0};
        // A time-out gives 0 and an error gives -1; both count as not closed.
        if (::poll(&p, 1, 2000) <= 0) return false;
        char byte;
        // 0 is an orderly close and -1 an error such as a reset, which a peer can cause by closing
        // with unread bytes; both count as closed. A byte received means that the service
        // answered.
        return ::recv(m_fd, &byte, 1, 0) <= 0;
    }

private:
    int m_fd;
    bool m_connected = false;
};

// Lays out the 12 header bytes with the lowest byte first, whatever the host's byte order: four of
// magic, two each of version and kind, four of size. A size of 17 becomes 11 00 00 00.
std::vector<unsigned char> header(std::uint32_t magic, std::uint16_t version, std::uint16_t kind, std::uint32_t size) {
    std::vector<unsigned char> h;
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<unsigned char>(magic >> (8 * i)));
    for (int i = 0; i < 2; ++i) h.push_back(static_cast<unsigned char>(version >> (8 * i)));
    for (int i = 0; i < 2; ++i) h.push_back(static_cast<unsigned char>(kind >> (8 * i)));
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<unsigned char>(size >> (8 * i)));
    return h;
}

// Appends the payload without touching the size in the header, so the caller must state a matching
// one or choose a wrong one on purpose.
std::vector<unsigned char> with_payload(std::vector<unsigned char> h, std::vector<unsigned char> payload) {
    h.insert(h.end(), payload.begin(), payload.end());
    return h;
}

TEST_F(TransportTest, BadFramesCloseTheirConnectionOnly) {
    service_child& running = start_service();
    constexpr std::uint32_t magic = 0x5052565Au;  // "ZVRP"
    struct row {
        const char* row;
        std::vector<unsigned char> bytes;
    };
    const row rows[] = {
        {"not a frame at all", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'}},
        {"wrong version", header(magic, 2, 1, 0)},
        {"an answer sent as a request", header(magic, 1, 2, 4)},
        {"payload over 16 MiB", header(magic, 1, 1, 16u * 1024 * 1024 + 1)},
        {"largest payload size", header(magic, 1, 1, 0xFFFFFFFFu)},
        {"empty payload", header(magic, 1, 1, 0)},
        {"text longer than its payload", with_payload(header(magic, 1, 1, 8), {0, 0, 0, 0, 0xFF, 0xFF, 0, 0})},
        {"payload with bytes left over",
         with_payload(header(magic, 1, 1, 17), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7})},
    };
    for (const row& r : rows) {
        raw_connection raw(running.endpoint());
        ASSERT_TRUE(raw.connected()) << r.row;
        raw.send(r.bytes);
        EXPECT_TRUE(raw.closed_by_peer()) << r.row << ": the service kept a connection with a bad frame";
    }
    {
        raw_connection cut_short(running.endpoint());
        cut_short.send(header(magic, 1, 1, 64));  // the payload never comes; the client hangs up
    }
    const call_outcome got = send(0, u"{}");
    ASSERT_EQ(got.hr, S_OK) << "the service stopped answering: " << utf8(got.message);
    EXPECT_EQ(got.result_code, 0);
    EXPECT_TRUE(journal_lines().size() == 1) << "only the good command was handled";
}

}  // namespace
}  // namespace transport_test
