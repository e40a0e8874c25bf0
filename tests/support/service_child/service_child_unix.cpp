#include "service_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "crash_reaper.h"
#include "wire/unix/unique_fd.h"

extern char** environ;

namespace test_support {
namespace {

constexpr auto listen_limit = std::chrono::seconds(10);
constexpr auto stop_limit = std::chrono::seconds(5);

using zvrpc::unique_fd;

// A copy of `fd` above the numbers the child gets, so that dup2 onto them always clears
// close-on-exec; none for none.
unique_fd high_copy(int fd) { return unique_fd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 64) : -1); }

// What a supervisor sets is passed only when this launch asks for it.
bool inherited_variable(std::string_view entry) {
    for (std::string_view name :
         {"LISTEN_FDS=", "LISTEN_PID=", "LISTEN_FDNAMES=", "NOTIFY_SOCKET=", "JOURNAL_STREAM="}) {
        if (entry.starts_with(name)) return false;
    }
    return true;
}

std::chrono::milliseconds left_until(std::chrono::steady_clock::time_point until) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
}

}  // namespace

struct service_child::process {
    pid_t pid = -1;
    zvrpc::unique_fd out;  // the read end of its stdout
    int status = -1;       // once it was waited for
};

std::string binary_folder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) throw std::runtime_error("cannot find the running binary");
    const std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/'));
}

const char* name_of(ending how) { return how == ending::clean ? "clean stop (SIGTERM)" : "crash (SIGKILL)"; }

service_child::service_child(const service_launch& how) : m_process(std::make_unique<process>()) {
    install_crash_reaper();
    const std::string service = binary_folder() + "/sysprops-service";
    std::vector<std::string> argv;
    if (how.passed_socket >= 0) {
        // The shell's pid becomes the service's at exec, as LISTEN_PID must name it.
        argv = {"/bin/sh", "-c", "LISTEN_PID=$$ exec \"$0\" \"$@\"", service};
    } else {
        argv = {service};
    }
    argv.insert(argv.end(), how.arguments.begin(), how.arguments.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (inherited_variable(*e)) env.emplace_back(*e);
    }
    if (how.passed_socket >= 0) env.emplace_back("LISTEN_FDS=1");
    if (!how.notify_socket.empty()) env.push_back("NOTIFY_SOCKET=" + how.notify_socket);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    unique_fd out_read(out[0]), out_write(out[1]);
    unique_fd log;
    if (!how.log_file.empty()) {
        log = unique_fd(::open(how.log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
        if (!log) throw std::runtime_error("cannot open " + how.log_file);
        struct stat log_status {};
        if (how.log_is_journal && ::fstat(log.get(), &log_status) == 0) {
            env.push_back("JOURNAL_STREAM=" + std::to_string(log_status.st_dev) + ":" +
                          std::to_string(log_status.st_ino));
        }
    }
    const unique_fd socket = high_copy(how.passed_socket);
    const unique_fd ready = high_copy(how.ready_fd);

    std::vector<char*> argv_pointers, env_pointers;
    for (auto& a : argv) argv_pointers.push_back(a.data());
    argv_pointers.push_back(nullptr);
    for (auto& e : env) env_pointers.push_back(e.data());
    env_pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
    if (log) posix_spawn_file_actions_adddup2(&actions, log.get(), STDERR_FILENO);
    if (socket) posix_spawn_file_actions_adddup2(&actions, socket.get(), 3);
    if (ready) posix_spawn_file_actions_adddup2(&actions, ready.get(), 4);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argv_pointers.data(), env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    m_process->pid = pid;
    reap_on_crash(pid);
    m_process->out = std::move(out_read);
}

service_child::~service_child() {
    if (running()) end(ending::clean);
}

std::string service_child::wait_until_listening() {
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + listen_limit;
    while (seen.find('\n') == std::string::npos) {
        const auto left = left_until(until);
        pollfd p{m_process->out.get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            end(ending::crash);
            throw std::runtime_error("the service did not say that it listens within 10 s");
        }
        char chunk[512];
        const ssize_t n = ::read(m_process->out.get(), chunk, sizeof chunk);
        if (n <= 0) {
            const int status = wait_for_exit(stop_limit);
            throw std::runtime_error("the service ended before it listened (status " + std::to_string(status) + ")");
        }
        seen.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string prefix = "listening on ";
    const std::string line = seen.substr(0, seen.find('\n'));
    if (!line.starts_with(prefix)) {
        end(ending::crash);
        throw std::runtime_error("unexpected first line from the service: " + line);
    }
    m_endpoint = line.substr(prefix.size());
    return m_endpoint;
}

std::string service_child::rest_of_output() {
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const auto left = left_until(until);
        pollfd p{m_process->out.get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return seen;
        char chunk[512];
        const ssize_t n = ::read(m_process->out.get(), chunk, sizeof chunk);
        if (n <= 0) return seen;
        seen.append(chunk, static_cast<std::size_t>(n));
    }
}

bool service_child::running() const { return m_process->pid > 0; }

pid_t service_child::pid() const { return m_process->pid; }

void service_child::signal(int number) const {
    if (running()) ::kill(m_process->pid, number);
}

int service_child::end(ending how) {
    signal(how == ending::clean ? SIGTERM : SIGKILL);
    return wait_for_exit(stop_limit);
}

int service_child::wait_for_exit(std::chrono::milliseconds limit) {
    const pid_t pid = m_process->pid;
    if (pid <= 0) return m_process->status;
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    int result = -1;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (done < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_process->pid = -1;
    m_process->status = result;
    forget_on_crash(pid);
    return result;
}

}  // namespace test_support
