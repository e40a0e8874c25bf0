// The service as an operator runs it: started by systemd's socket activation or by hand, told to
// load its profile again or to stop by a signal, saying what it does in its log.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "service_fixture.h"

namespace service_test {
namespace {

using namespace std::chrono_literals;

// An answer reads as the result code, a space and the JSON. Code 0 is success, and 1 is the sMode
// of the profile the tests start from.
const std::string lockdown_1 = "0 {\"result\":{\"sMode\":1}}";

// What systemd hears on NOTIFY_SOCKET.
class notify_listener {
public:
    explicit notify_listener(const std::string& path)
        : m_path(path), m_socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(m_socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot bind " + path);
        }
    }
    const std::string& path() const { return m_path; }

    // The next message, or "" when none comes within 5 s.
    std::string next() const {
        pollfd p{m_socket.get(), POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return "";
        char message[4096];
        const ssize_t n = ::recv(m_socket.get(), message, sizeof message, 0);
        return n > 0 ? std::string(message, static_cast<std::size_t>(n)) : "";
    }
    // Reads messages until one holds `state`; false when none does within 5 s of the last one.
    bool wait_for(std::string_view state) const {
        // Messages that do not match are consumed, so states have to be awaited in the order they
        // are sent: once STOPPING=1 has been waited for, an earlier READY=1 can no longer be
        // found. Part of a message is enough, since one message may hold several lines.
        for (std::string message = next(); !message.empty(); message = next()) {
            if (message.find(state) != std::string::npos) return true;
        }
        return false;
    }

private:
    std::string m_path;
    zvrpc::unique_fd m_socket;
};

void set_lockdown_mode(const std::string& profile, std::string_view value) {
    std::string text = read_file(profile);
    // The 9 skips the key with its quotes, the colon and one space; the old value runs from there
    // to the next comma. With the value 3 3, the text "sMode": 1, becomes "sMode": 3 3, so the key
    // must keep its single space and the value must be followed by a comma.
    const auto at = text.find("\"sMode\": ") + 9;
    text.replace(at, text.find(',', at) - at, value);
    write_file(profile, text);
}

TEST_F(ServiceTest, AnswersWhenSystemdHandsItTheSocket) {
    ASSERT_EQ(::mkdir(m_runtime_dir.c_str(), 0700), 0);
    const std::string path = m_runtime_dir + "/ZVSysInfoRpcEndpoint.sock";
    zvrpc::unique_fd socket = listening_socket(path);
    const notify_listener manager(m_root + "/notify");
    service_launch how;
    how.passed_socket = socket.get();
    how.notify_socket = manager.path();
    service_child& activated = launch_service(how);
    socket.reset();  // the service holds it now
    ASSERT_TRUE(manager.wait_for("READY=1")) << log_text();
    EXPECT_EQ(activated.wait_until_listening(), path) << "the ready line names the socket it was given";
    m_socket = path;
    EXPECT_EQ(answer(0), lockdown_1);

    set_lockdown_mode(m_profile, "3");
    activated.signal(SIGHUP);
    EXPECT_TRUE(manager.wait_for("RELOADING=1"));
    EXPECT_TRUE(manager.wait_for("READY=1"));
    EXPECT_EQ(answer(0), "0 {\"result\":{\"sMode\":3}}") << "the reloaded profile answers";

    activated.signal(SIGTERM);
    EXPECT_TRUE(manager.wait_for("STOPPING=1"));
    EXPECT_EQ(activated.wait_for_exit(), 0) << log_text();
    EXPECT_TRUE(std::filesystem::exists(path)) << "the socket is systemd's to remove";
}

TEST_F(ServiceTest, AnswersWhenStartedByHandAndStopsCleanly) {
    for (const int stop_signal : {SIGTERM, SIGINT}) {
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        zvrpc::unique_fd ready_read(ready[0]), ready_write(ready[1]);
        service_launch how;
        how.arguments = {"--ready-fd", "4"};
        how.ready_fd = ready_write.get();
        service_child& started = launch_service(how);
        ready_write.reset();

        // One line, then the end of the stream: a script reads it without polling.
        std::string told;
        char chunk[256];
        for (ssize_t n; (n = ::read(ready_read.get(), chunk, sizeof chunk)) > 0;)
            told.append(chunk, static_cast<std::size_t>(n));
        m_socket = m_runtime_dir + "/ZVSysInfoRpcEndpoint.sock";
        EXPECT_EQ(told, "listening on " + m_socket + "\n") << "signal " << stop_signal;
        EXPECT_EQ(started.wait_until_listening(), m_socket) << "the line on stdout stays";
        EXPECT_EQ(answer(0), lockdown_1);

        started.signal(stop_signal);
        EXPECT_EQ(started.wait_for_exit(), 0) << "signal " << stop_signal << ": " << log_text();
        EXPECT_FALSE(std::filesystem::exists(m_socket)) << "signal " << stop_signal << " left the socket behind";
    }
}

TEST_F(ServiceTest, HangupLoadsTheProfileAgainOrKeepsTheOneInUse) {
    struct edit {
        const char* row;
        std::string_view lockdown_mode;  // the text put in the file
        std::string answer;              // what command 0 answers afterwards
        const char* logged;              // part of the log line that follows the hangup
    };
    const edit rows[] = {
        {"a changed value", "3", "0 {\"result\":{\"sMode\":3}}", "loaded again"},
        {"a value of the wrong kind", "\"three\"", "0 {\"result\":{\"sMode\":3}}",
         "line 2: \"sMode\" is a string, not a number"},
        {"text that is no JSON", "3 3", "0 {\"result\":{\"sMode\":3}}", "line 2: not JSON"},
        {"the value fixed", "0", "0 {\"result\":{\"sMode\":0}}", "loaded again"},
    };
    const notify_listener manager(m_root + "/notify");
    service_launch how;
    how.notify_socket = manager.path();
    m_socket = launch_service(how).wait_until_listening();
    ASSERT_TRUE(manager.wait_for("READY=1"));
    for (const edit& row : rows) {
        write_file(m_log, "");
        set_lockdown_mode(m_profile, row.lockdown_mode);
        service().signal(SIGHUP);
        ASSERT_TRUE(manager.wait_for("READY=1")) << row.row;
        EXPECT_EQ(answer(0), row.answer) << row.row;
        EXPECT_NE(log_text().find(row.logged), std::string::npos) << row.row << ": " << log_text();
    }
}

TEST_F(ServiceTest, LogsOneLinePerCommandAtDebugAndRequestsOnlyAtTrace) {
    struct level {
        const char* name;
        bool command_lines;
        bool requests;
    };
    const level rows[] = {{"info", false, false}, {"debug", true, false}, {"trace", true, true}};
    for (const level& row : rows) {
        write_file(m_log, "");
        start({"--log-level", row.name});
        EXPECT_EQ(answer(3, u"{\"keyName\":\"PrivateKeyName\"}"), "0 {\"result\":{\"setOperationOkay\":true}}");
        EXPECT_EQ(answer(6, u"{\"packageFamilyName\":true}"), std::to_string(0x20000003) + " ");
        ASSERT_EQ(service().end(ending::clean), 0);
        const std::string log = log_text();
        const std::string caller = "uid " + std::to_string(::getuid()) + ", pid ";
        EXPECT_EQ(log.find("command 3 from " + caller) != std::string::npos, row.command_lines)
            << row.name << ": " << log;
        EXPECT_EQ(log.find(": result 0x00000000 in ") != std::string::npos, row.command_lines)
            << row.name << ": " << log;
        EXPECT_EQ(log.find(": result 0x20000003 in ") != std::string::npos, row.command_lines)
            << row.name << ": " << log;
        EXPECT_EQ(log.find("PrivateKeyName") != std::string::npos, row.requests) << row.name << ": " << log;
        EXPECT_NE(log.find("info: listening on"), std::string::npos) << row.name << ": " << log;
    }
}

TEST_F(ServiceTest, LogsEachRefusedConnectionOnceWithItsUidAndPid) {
    start({"--deny-uid", std::to_string(::getuid())});
    for (int connection = 0; connection < 2; ++connection) {
        EXPECT_EQ(answer(22), std::to_string(0x20000005) + " ") << "connection " << connection;
    }
    ASSERT_EQ(service().end(ending::clean), 0);
    const std::string log = log_text();
    const std::string refused = "info: refused uid " + std::to_string(::getuid()) + ", pid " +
                                std::to_string(::getpid()) + ": not a user this service serves";
    std::size_t lines = 0;
    for (std::size_t at = log.find(refused); at != std::string::npos; at = log.find(refused, at + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << "one line per refused connection, at the default level:\n" << log;
}

TEST_F(ServiceTest, UnderJournaldEachLineCarriesItsPriority) {
    service_launch how;
    how.log_is_journal = true;
    launch_service(how).wait_until_listening();
    ASSERT_EQ(service().end(ending::clean), 0);
    const std::string log = log_text();
    EXPECT_EQ(log.find("<6>info: listening on "), 0u) << log;
    EXPECT_NE(log.find("\n<6>info: stopping on SIGTERM\n"), std::string::npos) << log;

    // A profile that does not load is an error.
    write_file(m_profile, "{");
    write_file(m_log, "");
    EXPECT_EQ(launch_service(how).wait_for_exit(), 1);
    EXPECT_EQ(log_text().find("<3>error: " + m_profile + ": line 1: not JSON"), 0u) << log_text();
}

TEST_F(ServiceTest, TellsItsVersionAndRefusesBadOptions) {
    struct command_line {
        std::vector<std::string> arguments;
        int status;
        std::string output;  // on stdout
        const char* error;   // on stderr
    };
    const command_line rows[] = {
        {{"--version"}, 0, "sysprops-service " SYSPROPS_VERSION "\n", ""},
        {{"--log-level", "loud"}, 2, "", "--log-level: not one of error, warning, info, debug, trace: loud"},
        {{"--ready-fd", "99"}, 2, "", "--ready-fd: not an open descriptor above 2: 99"},
    };
    for (const command_line& row : rows) {
        write_file(m_log, "");
        service_launch how;
        how.arguments = row.arguments;
        service_child& run = launch_service(how);
        EXPECT_EQ(run.rest_of_output(), row.output) << row.arguments[0];
        EXPECT_EQ(run.wait_for_exit(), row.status) << row.arguments[0];
        EXPECT_NE(log_text().find(row.error), std::string::npos) << row.arguments[0] << ": " << log_text();
    }
}

}  // namespace
}  // namespace service_test
