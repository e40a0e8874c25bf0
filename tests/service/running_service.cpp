#include "running_service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "wire/unix/stream_io.h"

extern char** environ;

namespace service_test {
namespace {

constexpr auto listen_limit = std::chrono::seconds(10);

// A copy of `fd` above the numbers the child gets, so that dup2 onto them always clears
// close-on-exec.
zvrpc::unique_fd high_copy(int fd) { return zvrpc::unique_fd(::fcntl(fd, F_DUPFD_CLOEXEC, 64)); }

// False for variables that must not leak in from the environment of the test run, where a
// NOTIFY_SOCKET or JOURNAL_STREAM could change how the service behaves; the constructor adds its
// own afterwards. The = ends each name, so a longer name with the same beginning is still passed
// on.
bool inherited_variable(std::string_view entry) {
    for (std::string_view name : {"LISTEN_FDS=", "LISTEN_PID=", "LISTEN_FDNAMES=", "NOTIFY_SOCKET=", "JOURNAL_STREAM="}) {
        if (entry.starts_with(name)) return false;
    }
    return true;
}

}  // namespace

std::string binary_folder() {
    char path[4096];
    // readlink adds no terminator, so the length it returns marks the end of the path.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) throw std::runtime_error("cannot find the test binary");
    const std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/'));
}

running_service::running_service(const launch& how) {
    const std::string service = binary_folder() + "/sysprops-service";
    std::vector<std::string> argv;
    if (how.passed_socket) {
        // The shell's pid becomes the service's at exec, as LISTEN_PID must name it.
        argv = {"/bin/sh", "-c", "LISTEN_PID=$$ exec \"$0\" \"$@\"", service};
    } else {
        argv = {service};
    }
    // Under the shell the service's path is $0 and these become "$@", which hands them on
    // unchanged, spaces included.
    argv.insert(argv.end(), how.arguments.begin(), how.arguments.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (inherited_variable(*e)) env.emplace_back(*e);
    }
    if (how.passed_socket) env.emplace_back("LISTEN_FDS=1");
    if (!how.notify_socket.empty()) env.push_back("NOTIFY_SOCKET=" + how.notify_socket);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    zvrpc::unique_fd out_read(out[0]), out_write(out[1]);
    // With O_APPEND the child writes at the current end of the file even after a test has emptied
    // it; otherwise its next line would land at the old offset, behind a hole.
    const zvrpc::unique_fd log(::open(how.log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!log) throw std::runtime_error("cannot open " + how.log_file);
    struct stat log_status {};
    // systemd sets JOURNAL_STREAM to the device and inode of the stream that leads to the journal.
    // With those of the log file, the child's stderr matches it.
    if (how.log_is_journal && ::fstat(log.get(), &log_status) == 0) {
        env.push_back("JOURNAL_STREAM=" + std::to_string(log_status.st_dev) + ":" + std::to_string(log_status.st_ino));
    }
    // High numbers also keep the copies below from destroying each other's source: if the ready
    // pipe were 3 here, putting the socket on 3 would replace it before it was copied onto 4.
    const zvrpc::unique_fd socket = how.passed_socket ? high_copy(how.passed_socket->get()) : zvrpc::unique_fd();
    const zvrpc::unique_fd ready = how.ready_fd >= 0 ? high_copy(how.ready_fd) : zvrpc::unique_fd();

    // These pointers lead into the strings of argv and env, so neither may change before the
    // spawn.
    std::vector<char*> argv_pointers, env_pointers;
    for (auto& a : argv) argv_pointers.push_back(a.data());
    argv_pointers.push_back(nullptr);
    for (auto& e : env) env_pointers.push_back(e.data());
    env_pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, log.get(), STDERR_FILENO);
    // Comes after stdout and stderr, whose sources may themselves be numbered 3 or 4 here. Under
    // systemd's protocol the first passed descriptor is 3.
    if (socket) posix_spawn_file_actions_adddup2(&actions, socket.get(), 3);
    if (ready) posix_spawn_file_actions_adddup2(&actions, ready.get(), 4);
    const int rc = ::posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, argv_pointers.data(), env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    // On return this process closes its write end of the pipe and its copy of the ready
    // descriptor. The child then holds the last write end of stdout, so a read sees the end of the
    // stream once the service is gone.
    m_stdout = std::move(out_read);
}

running_service::~running_service() {
    if (m_pid > 0) stop(SIGKILL);
}

std::string running_service::wait_until_listening() {
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + listen_limit;
    while (seen.find('\n') == std::string::npos) {
        // The time left shrinks with each pass, so the limit covers the whole wait and not each
        // read.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{m_stdout.get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            throw std::runtime_error("the service did not say that it listens within 10 s");
        }
        char chunk[512];
        const ssize_t n = ::read(m_stdout.get(), chunk, sizeof chunk);
        if (n <= 0) throw std::runtime_error("the service ended before it listened");
        seen.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string prefix = "listening on ";
    const std::string line = seen.substr(0, seen.find('\n'));
    if (!line.starts_with(prefix)) throw std::runtime_error("unexpected first line from the service: " + line);
    return line.substr(prefix.size());
}

std::string running_service::rest_of_output() {
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{m_stdout.get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return seen;
        char chunk[512];
        const ssize_t n = ::read(m_stdout.get(), chunk, sizeof chunk);
        if (n <= 0) return seen;
        seen.append(chunk, static_cast<std::size_t>(n));
    }
}

void running_service::signal(int number) const {
    // Once the child is reaped m_pid is -1, and kill with -1 would signal every process this user
    // may signal.
    if (m_pid > 0) ::kill(m_pid, number);
}

int running_service::wait_for_exit(std::chrono::milliseconds limit) {
    if (m_pid <= 0) return -1;
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) break;
        if (done < 0 && errno != EINTR) {
            m_pid = -1;
            return -1;
        }
        if (std::chrono::steady_clock::now() > until) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The child is reaped and its number may go to another process, so it is forgotten here.
    m_pid = -1;
    // Follows the shell's convention: an exit with 2 gives 2, and an end by SIGKILL, signal 9,
    // gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {

sockaddr_un address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, as the terminator needs a byte: with the 108 bytes that Linux
    // has, the longest path is 107 characters.
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

}  // namespace

std::optional<zvrpc::response_frame> call(const std::string& path, std::uint32_t command_id,
                                          std::u16string_view request) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    zvrpc::byte_stream stream;
    int error = 0;
    if (zvrpc::byte_stream::connect(path, std::chrono::seconds(5), stream, error) !=
        zvrpc::byte_stream::connect_status::connected) {
        return std::nullopt;
    }
    const auto frame = zvrpc::encode_request(command_id, u"ZVSysInfoRpcEndpoint", u"SystemPropertiesService", request);
    std::size_t sent = 0;
    if (stream.send_all(frame, until, sent) != zvrpc::io_status::done) return std::nullopt;
    // Header first, then as much payload as it says: this service is trusted here.
    std::vector<std::byte> answer(zvrpc::frame_header_size);
    std::size_t have = 0;
    // The buffer is at first only as long as the header, so have reaches that size exactly, before
    // any payload is read. The buffer then grows by the payload and the loop goes on; with an
    // empty payload it ends there.
    while (have < answer.size()) {
        std::size_t got = 0;
        if (stream.receive_some(std::span(answer).subspan(have), until, got) != zvrpc::io_status::done) {
            return std::nullopt;
        }
        have += got;
        if (have == zvrpc::frame_header_size) {
            const auto header = zvrpc::decode_header(answer.data());
            if (!header || header->kind != zvrpc::frame_kind::response) return std::nullopt;
            answer.resize(zvrpc::frame_header_size + header->payload_size);
        }
    }
    return zvrpc::decode_response(std::span<const std::byte>(answer).subspan(zvrpc::frame_header_size));
}

zvrpc::unique_fd listening_socket(const std::string& path) {
    const sockaddr_un address = address_of(path);
    zvrpc::unique_fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // bind creates the socket file and fails if the path is already taken. After listen, clients
    // can connect and wait in the queue before the service accepts them.
    if (!socket || ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), 16) != 0) {
        throw std::runtime_error("cannot listen at " + path + ": " + std::strerror(errno));
    }
    return socket;
}

}  // namespace service_test
