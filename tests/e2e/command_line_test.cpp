// The command-line client against the running service: a child process that activates the
// component by class name, as any application does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "chain_fixture.h"

extern char** environ;

namespace e2e {
namespace {

using clock_type = std::chrono::steady_clock;
constexpr std::chrono::seconds tool_limit{10};

struct tool_run {
    int status = -1;  // the exit status, or -1 when it had to be killed or did not start
    std::string out;
    std::string err;
};

// Closes both ends of a pipe that it made, whatever happens.
class pipe_pair {
public:
    pipe_pair() {
        if (::pipe2(m_ends, O_CLOEXEC) != 0) m_ends[0] = m_ends[1] = -1;
    }
    pipe_pair(const pipe_pair&) = delete;
    pipe_pair& operator=(const pipe_pair&) = delete;
    ~pipe_pair() {
        close_read();
        close_write();
    }
    int read_end() const { return m_ends[0]; }
    int write_end() const { return m_ends[1]; }
    void close_read() { close_end(0); }
    void close_write() { close_end(1); }

private:
    void close_end(int i) {
        if (m_ends[i] >= 0) ::close(m_ends[i]);
        m_ends[i] = -1;
    }
    int m_ends[2];
};

// Runs <bin>/sysprops with the arguments and the test's environment, collecting what it
// prints; a run that outlasts the limit is killed.
tool_run run_tool(std::vector<std::string> arguments) {
    const std::string program = transport_test::binary_folder() + "/sysprops";
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    pipe_pair out, err;
    tool_run run;
    if (out.read_end() < 0 || err.read_end() < 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write_end(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write_end(), STDERR_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    out.close_write();
    err.close_write();
    if (rc != 0) {
        run.err = "cannot start " + program + ": " + std::strerror(rc);
        return run;
    }

    const auto until = clock_type::now() + tool_limit;
    pollfd streams[2] = {{out.read_end(), POLLIN, 0}, {err.read_end(), POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    bool killed = false;
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now()).count();
        if (left <= 0 || ::poll(streams, 2, static_cast<int>(left)) < 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || !(streams[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const ssize_t n = ::read(streams[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                texts[i]->append(chunk, static_cast<std::size_t>(n));
            } else {
                streams[i].fd = -1;  // poll skips negative descriptors; the pipe closes itself
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!killed && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::string describe(const tool_run& run) {
    std::string text = "exit ";
    text.append(std::to_string(run.status)).append("\nstdout: ").append(run.out).append("\nstderr: ").append(run.err);
    return text;
}

TEST_F(ChainTest, CommandLineStatusShowsTheProfile) {
    world().start_service();
    const tool_run run = run_tool({"--json", "status"});
    ASSERT_EQ(run.status, 0) << describe(run);
    rapidjson::Document status;
    status.Parse(run.out.c_str());
    ASSERT_FALSE(status.HasParseError()) << describe(run);
    ASSERT_TRUE(status.IsObject()) << describe(run);
    struct member {
        const char* name;
        std::string expected;
    };
    const member members[] = {
        {"get-windows-lockdown-mode", "1"}, {"get-registration-state", "2"}, {"get-starting-point", "1"},
        {"get-sleep-state", "0"},           {"get-version", "10.0.22631.2861"}, {"is-copied", "false"},
        {"has-been-in-s-mode", "true"},     {"is-launched", "false"},
    };
    for (const member& m : members) {
        std::string got = "<missing>";
        if (status.HasMember(m.name)) {
            const auto& v = status[m.name];
            if (v.IsBool()) got = v.GetBool() ? "true" : "false";
            else if (v.IsInt64()) got = std::to_string(v.GetInt64());
            else if (v.IsString()) got = v.GetString();
            else got = "<other>";
        }
        EXPECT_EQ(got, m.expected) << m.name << "\n" << describe(run);
    }
}

struct failing_command {
    const char* row;
    bool with_service;
    std::vector<std::string> arguments;
    const char* hresult;
    const char* message;  // a part of the output, or empty
};

TEST_F(ChainTest, CommandLineFailuresExitNonZeroWithTheHresult) {
    const failing_command rows[] = {
        {"a named service failure, as JSON", true,
         {"--json", "send-package-catalog-event", "installed", "launch", "Nobody.Else_0", "/x", ""},
         "0x80004005", "PackageNotInstalledError"},
        {"a named service failure, as text", true, {"is-key-skipped", "Fault.Key"}, "0x80004005", "InternalError"},
        {"through the twin", true, {"--async", "is-key-skipped", "Fault.Key"}, "0x80004005", "InternalError"},
        {"no service listening", false, {"get-version"}, "0x800706BA", ""},
    };
    for (const failing_command& row : rows) {
        if (row.with_service) {
            world().start_service({"--fault", "5=code:0x20000002"});
        } else {
            world().stop_service(SIGTERM);
        }
        const tool_run run = run_tool(row.arguments);
        EXPECT_EQ(run.status, 1) << row.row << "\n" << describe(run);
        const std::string printed = run.out + run.err;
        EXPECT_NE(printed.find(row.hresult), std::string::npos) << row.row << "\n" << describe(run);
        EXPECT_NE(printed.find(row.message), std::string::npos) << row.row << "\n" << describe(run);
    }
}

struct utf8_argument {
    const char* row;
    std::string bytes;
    bool well_formed;
};

// The platform's conversion would turn every ill-formed sequence into U+FFFD, so that different
// arguments reach the service as one key; the client refuses them before anything is sent.
TEST_F(ChainTest, CommandLineRefusesArgumentsThatAreNotUtf8) {
    const utf8_argument rows[] = {
        {"bytes that never start a sequence", "\xff\xfe", false},
        {"an overlong slash", "\xc0\xaf", false},
        {"an overlong three-byte form", "\xe0\x80\xaf", false},
        {"a UTF-16 surrogate", "\xed\xa0\x80", false},
        {"a value above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"a cut-off sequence", "Key\xe2\x82", false},
        {"a lone continuation byte", "\x80Key", false},
        {"two-, three- and four-byte forms", "K\xc3\xa9y\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", true},
    };
    world().start_service();
    for (const utf8_argument& row : rows) {
        const tool_run run = run_tool({"set-key", row.bytes});
        EXPECT_EQ(run.status, row.well_formed ? 0 : 2) << row.row << "\n" << describe(run);
        if (!row.well_formed) {
            EXPECT_NE(run.err.find("not valid UTF-8"), std::string::npos) << row.row << "\n" << describe(run);
        }
    }
    const std::string profile = world().profile_text();
    EXPECT_EQ(profile.find("\\ufffd"), std::string::npos) << "a replaced key was saved:\n" << profile;
    EXPECT_EQ(profile.find("\xef\xbf\xbd"), std::string::npos) << "a replaced key was saved:\n" << profile;
}

}  // namespace
}  // namespace e2e
