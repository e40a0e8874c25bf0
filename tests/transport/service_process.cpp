/*
 * Runs the service binary that lies beside the test binary and follows it through its standard
 * output and its exit status. The constructor returns only after the first output line has named
 * the socket, so a constructed object has a usable socket_path(). m_pid is above 0 just while
 * there is a child to reap; every ending goes through wait_for_exit, which resets it to -1.
 */
#include "service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace transport_test {
namespace {

constexpr std::chrono::seconds start_limit{10};
constexpr std::chrono::seconds stop_limit{5};

}  // namespace

std::string binary_folder() {
    char path[4096];
    // readlink adds no terminator, so the returned length bounds the string. "/a/b/tests" gives
    // "/a/b".
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) throw std::runtime_error("cannot find the test binary");
    std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/'));
}

service_process::service_process(std::vector<std::string> arguments) {
    const std::string program = binary_folder() + "/sysprops-service";
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    // argv points into the strings of arguments, which must not change until the spawn is done.
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the dup2 copy on its stdout does not
    // carry the flag and survives.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int rc = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    m_stdout = out[0];
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }

    // Reads stdout up to the ready line; anything else before it means it did not come up.
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + start_limit;
    while (seen.find('\n') == std::string::npos) {
        // Recomputed on each pass, so output arriving in small pieces cannot stretch the total
        // limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{m_stdout, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            // The destructor does not run for a constructor that throws, so the child has to be
            // ended here.
            stop(SIGKILL);
            throw std::runtime_error("the service did not say that it listens within 10 s");
        }
        char chunk[512];
        const ssize_t n = ::read(m_stdout, chunk, sizeof chunk);
        // An end of file here means that the service's stdout is closed, normally because it
        // exited.
        if (n <= 0) {
            const int status = wait_for_exit(stop_limit);
            throw std::runtime_error("the service ended before it listened (status " + std::to_string(status) + ")");
        }
        seen.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string prefix = "listening on ";
    const std::string line = seen.substr(0, seen.find('\n'));
    if (line.rfind(prefix, 0) != 0) {
        stop(SIGKILL);
        throw std::runtime_error("unexpected first line from the service: " + line);
    }
    m_socket_path = line.substr(prefix.size());
}

service_process::~service_process() {
    if (m_pid > 0) stop(SIGTERM);
    if (m_stdout >= 0) ::close(m_stdout);
}

int service_process::stop(int signal) {
    if (m_pid <= 0) return -1;
    ::kill(m_pid, signal);
    return wait_for_exit(stop_limit);
}

void service_process::kill_now() { stop(SIGKILL); }

int service_process::wait_for_exit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) break;
        if (done < 0 && errno != EINTR) break;
        // Past the limit the child is killed and reaped, and -1 tells this apart from an exit
        // status.
        if (std::chrono::steady_clock::now() > until) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A reaped pid may be given to another process, so it must not be signalled again.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace transport_test
