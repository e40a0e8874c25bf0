#include "rpc_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "event_descriptor.h"
#include "listener.h"

namespace sysprops {
namespace {

// Descriptors the service keeps for itself beyond its connections.
constexpr rlim_t spare_descriptors = 64;

// Raises the soft descriptor limit as far as allowed, and bounds the connections by it, so that
// accepting never fails for want of descriptors while the limits think there is room.
connection_bounds within_descriptor_limit(connection_bounds bounds) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return bounds;
    const rlim_t wanted = bounds.connections + spare_descriptors;
    if (limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        bounds.connections =
            limit.rlim_cur > 2 * spare_descriptors ? limit.rlim_cur - spare_descriptors : limit.rlim_cur / 2;
    }
    bounds.connections_per_user = std::min(bounds.connections_per_user, bounds.connections);
    return bounds;
}

}  // namespace

rpc_server::rpc_server(const service_options& options, device_profile& profile, journal& journal,
                       connection_bounds bounds, connection_times times)
    : m_options(options),
      m_worker_count(std::max(1u, options.threads)),
      m_stopping_event(make_event()),
      m_limits(within_descriptor_limit(bounds)) {
    for (unsigned i = 0; i < m_worker_count; ++i) {
        m_workers.push_back(
            std::make_unique<connection_worker>(options, profile, journal, m_limits, times, m_stopping_event.get()));
    }
}

rpc_server::~rpc_server() {
    stop();
    for (auto& thread : m_threads) {
        if (thread.joinable()) thread.join();
    }
}

void rpc_server::stop() noexcept { raise_event(m_stopping_event.get()); }

void rpc_server::run(int listener, int stop_signal) {
    const int flags = ::fcntl(listener, F_GETFL);
    if (flags < 0 || ::fcntl(listener, F_SETFL, flags | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot make the listening socket non-blocking");
    }
    for (auto& worker : m_workers) m_threads.emplace_back([w = worker.get()] { w->run(); });

    steady::time_point accept_again{};  // after running out of descriptors
    for (;;) {
        pollfd ready[3] = {{m_stopping_event.get(), POLLIN, 0}, {listener, POLLIN, 0}, {stop_signal, POLLIN, 0}};
        const bool paused = steady::now() < accept_again;
        if (paused) ready[1].fd = -1;
        const int n = ::poll(ready, stop_signal >= 0 ? 3 : 2, paused ? 100 : -1);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        if (ready[0].revents != 0 || (stop_signal >= 0 && ready[2].revents != 0)) break;
        if (ready[1].revents & POLLIN) {
            accept_from(listener);
            if (errno == EMFILE || errno == ENFILE) accept_again = steady::now() + std::chrono::milliseconds(100);
        }
    }
    stop();
    for (auto& thread : m_threads) thread.join();
    m_threads.clear();
}

void rpc_server::accept_from(int listener) {
    for (int round = 0; round < 64; ++round) {
        zvrpc::unique_fd socket(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // EAGAIN: all taken; EMFILE: the caller pauses
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) continue;
        auto connection = std::make_unique<served_connection>();
        connection->user = peer.uid;
        connection->caller = "uid " + std::to_string(peer.uid) + ", pid " + std::to_string(peer.pid);
        connection->allowed = m_options.serves(peer.uid);
        connection->made_progress(steady::now());
        connection->socket = std::move(socket);
        if (!m_limits.admit(*connection)) continue;  // no room can be made: closed at once
        const auto least_loaded = std::min_element(m_workers.begin(), m_workers.end(),
                                                   [](const auto& a, const auto& b) { return a->load() < b->load(); });
        (*least_loaded)->adopt(std::move(connection));
    }
    errno = 0;
}

void serve_connections(listening_endpoint& endpoint, stop_event stop, const service_options& options,
                       device_profile& profile, journal& journal, connection_bounds bounds, connection_times times) {
    rpc_server server(options, profile, journal, bounds, times);
    server.run(endpoint.socket(), stop);
}

}  // namespace sysprops
