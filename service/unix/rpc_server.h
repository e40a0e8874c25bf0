// Serves the endpoint: one thread accepts, checks who connects, makes room within the limits and
// gives each connection to the least loaded worker, which then owns it until it closes (no
// hand-over on the way of a call). See connection_worker.h and connection_limits.h.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "connection_limits.h"
#include "connection_worker.h"
#include "device_profile.h"
#include "journal.h"
#include "wire/unix/unique_fd.h"
#include "service_options.h"

namespace sysprops {

class rpc_server {
public:
    rpc_server(const service_options& options, device_profile& profile, journal& journal, connection_bounds bounds = {},
               connection_times times = {});
    rpc_server(const rpc_server&) = delete;
    rpc_server& operator=(const rpc_server&) = delete;
    ~rpc_server();

    // Serves connections of `listener` (any listening stream socket, also one handed over by
    // the system; it is made non-blocking) until stop() is called or `stop_signal` (when not -1,
    // e.g. a signalfd) becomes readable; then ends every connection, waits for the workers and
    // returns.
    void run(int listener, int stop_signal = -1);

    // Makes run() return soon. Safe from any thread, and from a signal handler.
    void stop() noexcept;

private:
    void accept_from(int listener);

    const service_options& m_options;
    const unsigned m_worker_count;
    zvrpc::unique_fd m_stopping_event;  // readable once the service stops; never read
    connection_limits m_limits;
    std::vector<std::unique_ptr<connection_worker>> m_workers;
    std::vector<std::thread> m_threads;
};

}  // namespace sysprops
