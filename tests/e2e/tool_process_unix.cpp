// The command-line client as a child process on POSIX: posix_spawn, both outputs read through
// pipes, killed when it outlasts its limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "command_line_run.h"
#include "service_host.h"

// Runs the command-line client once and returns its outputs and exit status. run_tool starts the
// program with two pipes as its stdout and stderr, drains both in one poll loop until they reach
// their end or ten seconds have passed, then reaps the child. The pipe_pair objects own the
// descriptors, so the early returns close them too.
extern char** environ;

namespace e2e {
namespace {

using clock_type = std::chrono::steady_clock;
constexpr std::chrono::seconds tool_limit{10};

// Closes both ends of a pipe that it made, whatever happens.
class pipe_pair {
public:
    pipe_pair() {
        // O_CLOEXEC keeps the child from inheriting the original ends. The copies that dup2 makes
        // for its stdout and stderr lack the flag and survive the exec.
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

}  // namespace

tool_run run_tool(std::vector<std::string> arguments, std::vector<std::string> settings) {
    const std::string program = binary_folder() + "/sysprops";
    arguments.insert(arguments.begin(), program);
    // The pointers refer to the strings' own buffers, so the program name has to be inserted
    // before they are taken.
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    // Settings go before the inherited variables, so a getenv that scans from the front finds them
    // first when a name occurs twice.
    for (auto& setting : settings) env.push_back(setting.data());
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(nullptr);

    pipe_pair out, err;
    tool_run run;
    if (out.read_end() < 0 || err.read_end() < 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write_end(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write_end(), STDERR_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the reads below would not see the end of the stream,
    // even after the child exits.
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
            // A hang-up can arrive with bytes still in the pipe, so it leads to a read as well; a
            // read of 0 ends the stream.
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
    // A killed child, or one ended by a signal, leaves run.status as it was constructed.
    if (!killed && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

}  // namespace e2e
