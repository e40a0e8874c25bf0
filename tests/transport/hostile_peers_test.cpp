// Peers that try to hold the service (idle, trickling, huge claims, users it does not serve), a
// runtime folder made by someone else, and users allowed on the command line.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "elapsed.h"
#include "raw_peer.h"
#include "rpc_status.h"
#include "service_child.h"
#include "transport_fixture.h"

extern char** environ;

namespace transport_test {
namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
using test_support::call_failed;
using test_support::server_unavailable;
using test_support::since;

constexpr std::uint32_t mebibyte = 1024 * 1024;
// The service's bounds on one user's connections.
constexpr int connections_per_user = 256;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;  // the sanitizers make the service many times slower
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// A call on a thread of its own, so that it makes its own connection.
call_outcome fresh_call(const rpc_caller& client, std::uint32_t command, std::u16string_view request) {
    // The thread writes got by reference. That works because the join comes before the return, so
    // the result is complete and no thread outlives the variable.
    call_outcome got;
    std::thread([&] {
        got = client.send(command, request);
        // COM keeps the error object per thread. It is dropped here, on the thread that made the
        // call, because the caller's thread cannot clear it later.
        SetErrorInfo(0, nullptr);
    }).join();
    return got;
}

// What the service's receive buffers hold, as the service itself counts them (a test build
// answers this command; see the service's receive_buffer_tally.h).
constexpr std::uint32_t receive_buffer_query = 0x7E570001u;

std::size_t receive_buffer_bytes(const TransportTest& test) {
    const call_outcome got = test.send(receive_buffer_query, u"{}");
    const std::string text = utf8(got.response);
    const std::string key = "\"receiveBufferBytes\":";
    const auto at = text.find(key);
    if (got.hr != S_OK || at == std::string::npos) {
        ADD_FAILURE() << "the service did not say what it holds: " << std::hex << got.hr << " " << text << " "
                      << utf8(got.message);
        return 0;
    }
    return std::stoull(text.substr(at + key.size()));
}

// Waits (at most `limit`) until what the service holds meets `wanted`; what it holds then.
template <typename Wanted>
std::size_t receive_buffer_bytes_once(const TransportTest& test, Wanted wanted, std::chrono::milliseconds limit) {
    const auto until = clock_type::now() + limit;
    for (;;) {
        const std::size_t held = receive_buffer_bytes(test);
        if (wanted(held) || clock_type::now() >= until) return held;
        std::this_thread::sleep_for(20ms);
    }
}

TEST_F(TransportTest, ServiceHoldsOnlyWhatPeersSend) {
    service_child& running = start_service();
    const std::size_t before = receive_buffer_bytes(*this);

    // Headers that claim the largest payload, and nothing after them.
    std::vector<raw_peer> claims;
    for (int i = 0; i < 8; ++i) {
        claims.emplace_back(running.endpoint());
        claims.back().send(frame_header(frame_magic, 1, 1, 16 * mebibyte));
    }
    ASSERT_EQ(send(0, u"{}").hr, S_OK);  // the service has read every header by now
    const std::size_t after_claims = receive_buffer_bytes(*this);
    EXPECT_LE(after_claims - before, 8 * 64 * 1024u) << "bytes held for eight headers that claim 16 MiB each";

    // Peers that really send most of a large frame: what they hold together is bounded.
    std::vector<raw_peer> senders;
    const std::vector<unsigned char> bulk(12 * mebibyte, 'x');
    for (int i = 0; i < 6; ++i) {
        senders.emplace_back(running.endpoint());
        senders.back().send(frame_header(frame_magic, 1, 1, 16 * mebibyte));
        senders.back().send(bulk);
    }
    ASSERT_EQ(send(0, u"{}").hr, S_OK);
    int ended = 0;
    for (const raw_peer& p : senders) ended += p.closed_by_peer(0ms) ? 1 : 0;
    EXPECT_GE(ended, 2) << "six peers of one user held 72 MiB of unfinished frames";
    // Ended connections give their buffers back as their workers close them.
    const std::size_t per_user = 48 * mebibyte;
    EXPECT_LE(receive_buffer_bytes_once(
                  *this, [&](std::size_t held) { return held <= per_user; }, 2s),
              per_user)
        << "bytes held for the peers of one user";
    const call_outcome got = fresh_call(client(), 0, u"{}");
    EXPECT_EQ(got.hr, S_OK) << utf8(got.message);
}

// A stand-in endpoint in this process that answers any request with a header alone.
class claiming_endpoint {
public:
    // The socket is bound and listening before the thread starts. A client may therefore connect
    // as soon as the constructor returns, even if accept has not been reached yet. A failure
    // throws while there is still no thread to join.
    explicit claiming_endpoint(const std::string& path) : m_listener(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying one byte less than the field holds, into a zeroed struct, keeps the path
        // terminated. A longer path would be cut short.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0) {
            throw std::runtime_error("cannot listen at " + path);
        }
        m_thread = std::thread([this] {
            // One connection is accepted and one request read, so an endpoint object serves a
            // single call.
            const int c = ::accept(m_listener, nullptr, nullptr);
            char request[256];
            (void)::recv(c, request, sizeof request, 0);
            const auto header = frame_header(frame_magic, 1, 2, 16 * mebibyte);
            (void)::send(c, header.data(), header.size(), MSG_NOSIGNAL);
            // The promise is set only after the header has gone out, so a test that waits for
            // answered() knows the client has something to read.
            m_answered.set_value();
            // The connection stays open until release(). Closing it earlier would end the client's
            // call before its memory could be measured.
            m_release.get_future().wait();
            ::close(c);
        });
    }
    ~claiming_endpoint() {
        // The thread waits for the release, so the join would never return if this came second.
        release();
        m_thread.join();
        ::close(m_listener);
    }
    // A promise gives out its future once; a second call would throw.
    std::future<void> answered() { return m_answered.get_future(); }
    void release() {
        // Both the test and the destructor call this, and setting a promise twice throws. The flag
        // is not atomic, so release() belongs to the thread that owns the object.
        if (!m_released) m_release.set_value();
        m_released = true;
    }

private:
    int m_listener;
    std::promise<void> m_answered, m_release;
    bool m_released = false;
    std::thread m_thread;
};

TEST_F(TransportTest, ClientHoldsOnlyWhatTheServiceSends) {
    // No service is started in this test, so the test makes the runtime folder itself. The
    // endpoint then binds the socket name under which the client looks for its service.
    ASSERT_EQ(::mkdir(m_runtime_dir.c_str(), 0700), 0);
    ::setenv("ZV_RPC_TIMEOUT_MS", "2000", 1);
    claiming_endpoint endpoint(m_runtime_dir + "/ZVSysInfoRpcEndpoint.sock");
    const long before = resident_kib(::getpid());
    // The call blocks until the endpoint lets go, so it runs on another thread while this one
    // measures and then releases.
    auto call = std::async(std::launch::async, [this] {
        call_outcome got = send(0, u"{}");
        SetErrorInfo(0, nullptr);
        return got;
    });
    ASSERT_EQ(endpoint.answered().wait_for(2s), std::future_status::ready);
    std::this_thread::sleep_for(100ms);  // the client has read the header
    // Client and endpoint share this process, so the figure covers both. The endpoint allocates
    // next to nothing, which leaves growth in the megabytes to the client.
    const long during = resident_kib(::getpid());
    endpoint.release();
    const call_outcome got = call.get();
    // The client had reached an endpoint and its answer broke off, which is reported as
    // call_failed; server_unavailable is the result when it finds no service it will talk to.
    EXPECT_EQ(got.hr, call_failed) << utf8(got.message);
    EXPECT_LT(during - before, 4 * 1024) << "KiB the client held for a header that claims 16 MiB";
}

TEST_F(TransportTest, TrustsOnlyAFolderOfItsOwnUserOrRoot) {
    if (!running_as_root()) GTEST_SKIP() << "needs root to act as another user";
    // Another user made the runtime folder first and listens in it.
    ASSERT_EQ(::chmod(m_root.c_str(), 0711), 0);
    ASSERT_EQ(::mkdir(m_runtime_dir.c_str(), 0700), 0);
    ASSERT_EQ(::chown(m_runtime_dir.c_str(), stranger_uid, stranger_uid), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = m_runtime_dir + "/ZVSysInfoRpcEndpoint.sock";
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const std::vector<unsigned char> answer = [] {
        auto h = frame_header(frame_magic, 1, 2, 8);
        h.insert(h.end(), 8, 0);  // result code 0, empty text
        return h;
    }();
    foreign_process impostor(stranger_uid, [&](int ready) {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 10;
        if (::listen(listener, 4) != 0) return 11;
        (void)!::write(ready, "r", 1);
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 1500) <= 0) return 0;  // nobody came: the test ends it
        const int c = ::accept(listener, nullptr, nullptr);
        char request[512];
        (void)::recv(c, request, sizeof request, 0);
        (void)::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        return 1;  // it heard a request
    });
    ASSERT_TRUE(impostor.ready(5s));
    const call_outcome got = send(0, u"{\"keyName\":\"secret\"}");
    EXPECT_EQ(got.hr, server_unavailable) << utf8(got.message);
    EXPECT_NE(utf8(got.message).find("4242"), std::string::npos)
        << "the message names the folder's owner: " << utf8(got.message);
    EXPECT_NE(utf8(got.message).find("ZV_RPC_SERVICE_UID"), std::string::npos) << "and what to do";
    EXPECT_EQ(impostor.finish(), 0) << "the request went to a process of another user";
}

TEST_F(TransportTest, AllowedUsersConnectWithoutHelp) {
    if (!running_as_root()) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(::chmod(m_root.c_str(), 0711), 0);  // the runtime folder's parent, as /tmp is
    service_child& running =
        start_service({"--allow-uid", std::to_string(::getuid()), "--allow-uid", std::to_string(stranger_uid)});
    const auto request = request_bytes(0, u"{}");
    const foreign_outcome allowed = call_as_user(stranger_uid, running.endpoint(), request);
    EXPECT_EQ(allowed.connect_errno, 0) << std::strerror(allowed.connect_errno);
    EXPECT_EQ(allowed.code, 0) << "an allowed user is served";
    const foreign_outcome refused = call_as_user(other_stranger_uid, running.endpoint(), request);
    EXPECT_EQ(refused.connect_errno, 0) << std::strerror(refused.connect_errno);
    EXPECT_EQ(refused.code, 0x20000005) << "a user not allowed hears ClientImpersonationFailedError";
    EXPECT_TRUE(refused.closed_after) << "and its connection is closed";
    EXPECT_EQ(journal_lines().size(), 1u) << "only the allowed user's command was handled";
    EXPECT_EQ(send(0, u"{}").hr, S_OK) << "the service's own user is still served";
}

TEST_F(TransportTest, ASystemServiceServesEveryLocalUserButTheDenied) {
    if (!running_as_root()) GTEST_SKIP() << "needs root to act as other users";
    ASSERT_EQ(::chmod(m_root.c_str(), 0711), 0);  // the runtime folder's parent, as /run is
    const std::string stranger = std::to_string(stranger_uid);
    const std::string other_stranger = std::to_string(other_stranger_uid);
    struct row {
        const char* row;
        std::vector<std::string> options;
        bool stranger_served, other_stranger_served;
    };
    const row rows[] = {
        {"a per-user service", {}, false, false},
        {"a system service", {"--system"}, true, true},
        {"a system service, one user denied", {"--system", "--deny-uid", stranger}, false, true},
        {"a system service narrowed to one user", {"--system", "--allow-uid", stranger}, true, false},
        {"a per-user service, one user allowed", {"--allow-uid", other_stranger}, false, true},
    };
    const auto request = request_bytes(0, u"{}");
    for (const row& r : rows) {
        service_child& running = start_service(r.options);
        for (const auto& [uid, served] :
             {std::pair{stranger_uid, r.stranger_served}, std::pair{other_stranger_uid, r.other_stranger_served}}) {
            const foreign_outcome got = call_as_user(uid, running.endpoint(), request);
            if (!served && got.connect_errno != 0) continue;  // kept out by the socket's mode: refused too
            EXPECT_EQ(got.connect_errno, 0) << r.row << ", uid " << uid << ": " << std::strerror(got.connect_errno);
            EXPECT_EQ(got.code, served ? 0 : 0x20000005) << r.row << ", uid " << uid;
        }
        struct stat socket_file {};
        ASSERT_EQ(::stat(running.endpoint().c_str(), &socket_file), 0);
        if (r.options.size() == 1 && r.options[0] == "--system") {
            EXPECT_EQ(socket_file.st_mode & 0777, 0666u) << r.row << ": every local user may connect";
        }
        EXPECT_EQ(send(0, u"{}").result_code, 0) << r.row << ": the service's own user is always served";
        ASSERT_EQ(running.end(ending::clean), 0) << r.row;
    }
}

TEST_F(TransportTest, ALegitimateCallIsAnsweredWhileHostilePeersHoldConnections) {
    ::setenv("ZV_RPC_TIMEOUT_MS", "3000", 1);
    service_child& running = start_service();
    ASSERT_EQ(send(0, u"{}").hr, S_OK);  // a kept connection from before the attack

    // As many connections of this user as the service takes: half silent, half trickling a frame.
    std::vector<raw_peer> idle, trickling;
    for (int i = 0; i < connections_per_user; ++i) {
        (i % 2 ? trickling : idle).emplace_back(running.endpoint());
    }
    for (const raw_peer& p : trickling) p.send(frame_header(frame_magic, 1, 1, 200));
    std::jthread trickle([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            for (const raw_peer& p : trickling) p.send({0});
            std::this_thread::sleep_for(100ms);
        }
    });

    // And a user the service does not serve, with as many connections, some of them talking.
    std::unique_ptr<foreign_process> stranger;
    if (running_as_root()) {
        ASSERT_EQ(::chmod(m_root.c_str(), 0711), 0);
        ASSERT_EQ(::chmod(m_runtime_dir.c_str(), 0711), 0);
        ::chmod(running.endpoint().c_str(), 0777);
        const auto request = request_bytes(0, u"{}");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, running.endpoint().c_str(), sizeof address.sun_path - 1);
        stranger = std::make_unique<foreign_process>(stranger_uid, [&](int ready) {
            for (int i = 0; i < connections_per_user; ++i) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 1;
                if (i % 2) (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            }
            (void)!::write(ready, "r", 1);
            return 0;
        });
        ASSERT_TRUE(stranger->ready(5s));
    }

    for (int i = 0; i < 5; ++i) {
        const auto start = clock_type::now();
        const call_outcome got = fresh_call(client(), 0, u"{}");
        const auto took = since(start);
        EXPECT_EQ(got.hr, S_OK) << "call " << i << ": " << utf8(got.message);
        EXPECT_LT(took, 1s) << "call " << i << " on a new connection";
    }
    const auto start = clock_type::now();
    const call_outcome kept = send(0, u"{}");
    EXPECT_EQ(kept.hr, S_OK) << "on the connection kept from before: " << utf8(kept.message);
    EXPECT_LT(since(start), 1s);
    if (stranger) {
        EXPECT_EQ(stranger->finish(), 0) << "the stranger could not open its connections";
    }
    EXPECT_EQ(journal_lines().size(), 7u) << "only the legitimate commands were handled";
}

TEST_F(TransportTest, ACommandIsNeverSentTwice) {
    // The fault makes the service drop the connection on command 11 after the command has been
    // noted in the journal, as the lines expected below show.
    start_service({"--fault", "11=drop"});
    ASSERT_EQ(send(0, u"{}").hr, S_OK);  // the connection the next call goes on
    // On a kept connection, a drop after the request looks much like a connection that had already
    // gone stale. Sending again would be tempting there, but the command may already have taken
    // effect.
    const call_outcome got = send(11, u"{\"once\":1}");
    EXPECT_EQ(got.hr, call_failed) << utf8(got.message);
    EXPECT_EQ(journal_lines(), (std::vector<std::string>{"0 {}", "11 {\"once\":1}"}))
        << "the dropped command reached the service once, and was not sent again";
    EXPECT_EQ(send(0, u"{}").hr, S_OK) << "the next call goes on a new connection";
}

// How long a legitimate call may take while hostile peers press on the service. A sanitized
// service does the peers' work many times slower than they make it, so it falls behind them and
// answers late, but it answers.
constexpr auto answer_limit = sanitized ? std::chrono::milliseconds(20000) : std::chrono::milliseconds(1000);
constexpr int calls_under_pressure = sanitized ? 3 : 20;

// Gives the profile a version text this many characters long, so that its answer is larger than
// a socket holds for a peer that does not read it.
void lengthen_version(const std::string& profile, std::size_t characters) {
    std::ifstream in(profile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string old_version = "\"version\": \"10.0.22631.2861\"";
    const auto at = text.find(old_version);
    if (at == std::string::npos) throw std::runtime_error("the sample profile has no version to lengthen");
    text.replace(at, old_version.size(), "\"version\": \"" + std::string(characters, '9') + "\"");
    std::ofstream(profile, std::ios::trunc) << text;
}

// Peers that each send a command whose answer is larger than their socket holds, never read it,
// and connect again, sending the same command, whenever the service ends them.
class stuck_readers {
public:
    stuck_readers(std::string path, int count, std::vector<unsigned char> command)
        : m_path(std::move(path)), m_command(std::move(command)) {
        for (int i = 0; i < count; ++i) m_fds.push_back(open_one());
        m_thread = std::jthread([this](std::stop_token stop) { keep_stuck(stop); });
    }
    stuck_readers(const stuck_readers&) = delete;
    stuck_readers& operator=(const stuck_readers&) = delete;
    ~stuck_readers() {
        m_thread.request_stop();
        m_thread.join();
        for (int fd : m_fds) ::close(fd);
    }

    // Waits (at most `limit`) until `count` peers at once have answers waiting, unread.
    bool stuck_at_once(int count, std::chrono::milliseconds limit) const {
        const auto until = clock_type::now() + limit;
        while (clock_type::now() < until) {
            if (m_stuck.load() >= count) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // How many times the service ended one of them.
    int ended() const { return m_ended.load(); }

private:
    int open_one() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            (void)::send(fd, m_command.data(), m_command.size(), MSG_NOSIGNAL);
        }
        return fd;
    }
    void keep_stuck(std::stop_token stop) {
        std::vector<pollfd> watched(m_fds.size());
        while (!stop.stop_requested()) {
            for (std::size_t i = 0; i < m_fds.size(); ++i) watched[i] = {m_fds[i], POLLIN | POLLRDHUP, 0};
            if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
            int stuck = 0;
            for (std::size_t i = 0; i < m_fds.size(); ++i) {
                if (watched[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
                    ::close(m_fds[i]);
                    m_fds[i] = open_one();
                    m_ended.fetch_add(1);
                } else if (watched[i].revents & POLLIN) {
                    ++stuck;
                }
            }
            if (stuck > m_stuck.load()) m_stuck.store(stuck);
        }
    }

    const std::string m_path;
    const std::vector<unsigned char> m_command;
    std::vector<int> m_fds;  // the thread's alone once it runs
    std::atomic<int> m_stuck{0}, m_ended{0};
    std::jthread m_thread;
};

// `sysprops ARGUMENTS...` as a new process (a new connection), its error output to `errors`; its
// exit status, or -1 when it took longer than `limit` (it is killed then).
int run_tool(const std::vector<std::string>& arguments, const std::string& errors, std::chrono::milliseconds limit) {
    const std::string program = binary_folder() + "/sysprops";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -2;
    const auto until = clock_type::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (clock_type::now() >= until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(2ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// Peers of the caller's own user at (and beyond) the service's bound on one user's connections,
// each writing an answer the peer does not read: the connection stuck longest makes room, so a
// new process and a pooled client are each answered at once.
class StuckPeers : public TransportTest, public testing::WithParamInterface<int> {};

TEST_P(StuckPeers, NeverShutOutACallerOfTheirOwnUser) {
    lengthen_version(m_profile, 128 * 1024);  // an answer of 256 KiB
    service_child& running = start_service();
    ASSERT_EQ(send(21, u"{}").hr, S_OK);  // a kept connection from before
    stuck_readers stuck(running.endpoint(), GetParam(), request_bytes(22, u"{}"));
    // Not all at once: beyond the bound, the service ends some and they come again all the time
    // (a sanitized service, far behind them, has begun fewer answers at any one time).
    ASSERT_TRUE(stuck.stuck_at_once(connections_per_user / (sanitized ? 8 : 2), 20s))
        << "the peers' answers did not begin to arrive";

    for (int i = 0; i < calls_under_pressure / 4 + 1; ++i) {
        const auto start = clock_type::now();
        const std::string errors = m_root + "/tool.err";
        EXPECT_EQ(run_tool({"get-sleep-state"}, errors, 2 * answer_limit), 0)
            << "call " << i << " of a new process: " << std::ifstream(errors).rdbuf();
        EXPECT_LT(since(start), answer_limit) << "call " << i << " of a new process";
    }
    for (int i = 0; i < calls_under_pressure; ++i) {
        const auto start = clock_type::now();
        const call_outcome got = send(21, u"{}");
        EXPECT_EQ(got.hr, S_OK) << "pooled call " << i << ": " << utf8(got.message);
        EXPECT_LT(since(start), answer_limit) << "pooled call " << i;
    }
    for (const auto until = clock_type::now() + 2s; stuck.ended() == 0 && clock_type::now() < until;) {
        std::this_thread::sleep_for(20ms);  // the peers' next look
    }
    EXPECT_GT(stuck.ended(), 0) << "the bound was reached, and stuck peers were ended to make room";
}

INSTANTIATE_TEST_SUITE_P(Counts, StuckPeers, testing::Values(connections_per_user, connections_per_user + 44),
                         [](const testing::TestParamInfo<int>& info) { return "Peers" + std::to_string(info.param); });

// Peers of the caller's own user that hold about all the bytes one user may hold in unfinished
// frames, and stop sending: a caller sending a large frame steadily has them ended, not itself.
TEST_F(TransportTest, PartialFramesOfOthersNeverRefuseASteadySender) {
    service_child& running = start_service();
    ASSERT_EQ(send(0, u"{}").hr, S_OK);
    std::vector<raw_peer> holders;
    const std::vector<unsigned char> piece(190 * 1024, 'x');
    for (int i = 0; i < connections_per_user - 1; ++i) {
        holders.emplace_back(running.endpoint());
        holders.back().send(frame_header(frame_magic, 1, 1, mebibyte));
        holders.back().send(piece);
    }
    const std::size_t most = 40 * mebibyte;
    ASSERT_GE(receive_buffer_bytes_once(
                  *this, [&](std::size_t held) { return held >= most; }, 5s),
              most)
        << "the peers hold about what one user may";

    const std::u16string large = u"{\"pad\":\"" + std::u16string(1024 * 1024, u'x') + u"\"}";  // 2 MiB
    for (int i = 0; i < 3; ++i) {
        const auto start = clock_type::now();
        const call_outcome got = send(0, large);
        EXPECT_EQ(got.hr, S_OK) << "call " << i << ": " << utf8(got.message);
        EXPECT_LT(since(start), answer_limit) << "call " << i;
    }
    int ended = 0;
    for (const raw_peer& p : holders) ended += p.closed_by_peer(0ms) ? 1 : 0;
    EXPECT_GT(ended, 0) << "holders stuck in the middle of a frame made room";
}

}  // namespace
}  // namespace transport_test
