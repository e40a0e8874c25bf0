// sysprops-service: the simulated SystemPropertiesService behind a local RPC endpoint.
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "device_profile.h"
#include "event_descriptor.h"
#include "journal.h"
#include "listener.h"
#include "logging/log.h"
#include "service_manager.h"
#include "service_options.h"
#include "wire/unix/unique_fd.h"

namespace {

namespace log = sysprops::log;
namespace service_manager = sysprops::service_manager;

// Signals arrive through a descriptor that one thread watches; every thread blocks them, so
// none is interrupted in the middle of a command. Called before any thread starts.
zvrpc::unique_fd watch_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    zvrpc::unique_fd fd(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!fd) throw std::runtime_error("cannot watch for signals");
    return fd;
}

// Loads the profile again and begins the journal anew (log rotation renamed it) on SIGHUP; on
// SIGTERM or SIGINT tells systemd and the server that the
// service stops. Ends with the service.
class signal_watcher {
public:
    signal_watcher(sysprops::device_profile& profile, sysprops::journal& journal, zvrpc::unique_fd signals)
        : m_profile(profile),
          m_journal(journal),
          m_signals(std::move(signals)),
          m_stop(sysprops::make_event()),
          m_end(sysprops::make_event()) {
        m_thread = std::thread([this] { watch(); });
    }
    ~signal_watcher() {
        sysprops::raise_event(m_end.get());
        m_thread.join();
    }
    signal_watcher(const signal_watcher&) = delete;
    signal_watcher& operator=(const signal_watcher&) = delete;

    // Readable once the service is to stop.
    int stop_event() const { return m_stop.get(); }

private:
    void watch() {
        pollfd ready[2] = {{m_signals.get(), POLLIN, 0}, {m_end.get(), POLLIN, 0}};
        for (;;) {
            if (::poll(ready, 2, -1) < 0) continue;  // EINTR
            if (ready[1].revents != 0) return;
            signalfd_siginfo info{};
            bool reload = false;
            while (::read(m_signals.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo != SIGHUP) {
                    stop(static_cast<int>(info.ssi_signo));
                    return;
                }
                reload = true;  // hangups that came together make one reload
            }
            if (reload) this->reload();
        }
    }

    void reload() {
        service_manager::notify("RELOADING=1");
        m_journal.reopen();
        try {
            m_profile.reload();
            log::info("profile " + m_profile.path() + " loaded again");
            service_manager::notify("READY=1\nSTATUS=Profile loaded again");
        } catch (const std::exception& e) {
            log::error(std::string("the profile in use stays, since the file does not load: ") + e.what());
            service_manager::notify("READY=1\nSTATUS=The profile on disk does not load; the one in use stays");
        }
    }

    void stop(int signal) {
        service_manager::notify("STOPPING=1");
        log::info(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
        sysprops::raise_event(m_stop.get());
    }

    sysprops::device_profile& m_profile;
    sysprops::journal& m_journal;
    zvrpc::unique_fd m_signals;
    zvrpc::unique_fd m_stop;
    zvrpc::unique_fd m_end;
    std::thread m_thread;
};

// Tells whoever waits for the service that it listens, and where: also the descriptor of
// --ready-fd and systemd.
void announce(const std::string& path, int ready_fd) {
    const std::string line = sysprops::announce_listening(path);
    if (ready_fd >= 0) {
        (void)!::write(ready_fd, line.data(), line.size());
        ::close(ready_fd);
    }
    service_manager::notify("READY=1\nSTATUS=Listening on " + path);
}

int serve(const sysprops::service_options& options) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);  // a file size limit fails the save, it does not end the service
    zvrpc::unique_fd signals = watch_signals();

    sysprops::device_profile profile(options.profile);
    sysprops::journal journal(options.journal, options.journal_bound);
    {
        sysprops::listening_endpoint endpoint = sysprops::listen_at_endpoint(options);
        const signal_watcher signals_watched(profile, journal, std::move(signals));
        announce(endpoint.where(), options.ready_fd);
        sysprops::serve_connections(endpoint, signals_watched.stop_event(), options, profile, journal);
    }
    log::info("stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    log::write_to_journal(log::stderr_is_journal());
    return sysprops::run_service(argc, argv, serve);
}
