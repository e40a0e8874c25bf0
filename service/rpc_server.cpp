#include "rpc_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>

#include "commands.h"
#include "logging/command_log.h"
#include "protocol/stream_io.h"
#include "result_codes.h"

namespace sysprops {
namespace {

// A client that says nothing for this long gives its worker back.
constexpr std::chrono::seconds idle_limit{10};

// What `malformed` answers: no JSON, with a NUL and an unpaired surrogate in it, so that a
// client test also sees that texts come back unit for unit.
constexpr std::u16string_view malformed_answer{u"this is not JSON\0\xD800 text", 22};

}  // namespace

rpc_server::rpc_server(const service_options& options, device_profile& profile, journal& journal)
    : m_options(options), m_profile(profile), m_journal(journal),
      m_stopping_event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!m_stopping_event) throw std::runtime_error("cannot create an event descriptor");
}

rpc_server::~rpc_server() {
    stop();
    for (auto& worker : m_workers) {
        if (worker.joinable()) worker.join();
    }
}

void rpc_server::run(int listener, int stop_signal) {
    for (unsigned i = 0; i < m_options.threads; ++i) m_workers.emplace_back([this, listener] { work(listener); });
    pollfd signal{stop_signal, POLLIN, 0};
    while (::poll(&signal, 1, -1) < 0 && errno == EINTR) {
    }
    stop();
    for (auto& worker : m_workers) worker.join();
    m_workers.clear();
}

void rpc_server::stop() {
    const std::lock_guard lock(m_mutex);
    if (!m_stopping) {
        m_stopping = true;
        const std::uint64_t one = 1;
        (void)!::write(m_stopping_event.get(), &one, sizeof one);
    }
    // Wakes workers blocked on a client; each then closes its own connection.
    for (int connection : m_serving) ::shutdown(connection, SHUT_RDWR);
    m_stopped.notify_all();
}

zvrpc::unique_fd rpc_server::next_connection(int listener) {
    pollfd ready[2] = {{m_stopping_event.get(), POLLIN, 0}, {listener, POLLIN, 0}};
    for (;;) {
        if (::poll(ready, 2, -1) < 0 && errno != EINTR) return {};
        if (ready[0].revents != 0) return {};
        if (!(ready[1].revents & POLLIN)) continue;
        zvrpc::unique_fd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) return connection;  // else the client gave up already
    }
}

void rpc_server::work(int listener) {
    for (;;) {
        zvrpc::unique_fd connection;
        {
            // One idle worker at a time waits for a connection, so that a new one wakes only it.
            const std::lock_guard turn(m_accept_turn);
            connection = next_connection(listener);
        }
        if (!connection) return;  // the service stops
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping) return;
            m_serving.insert(connection.get());
        }
        serve(connection.get());
        const std::lock_guard lock(m_mutex);
        m_serving.erase(connection.get());
        connection.reset();  // under the lock: stop() never shuts down a reused descriptor
    }
}

void rpc_server::serve(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known = ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    const auto& allowed_uids = m_options.allowed_uids;
    const bool allowed = known && std::find(allowed_uids.begin(), allowed_uids.end(), peer.uid) != allowed_uids.end();
    for (;;) {
        // A frame that is not ours, too large, cut short or slow ends the connection.
        const zvrpc::received_frame frame = zvrpc::receive_frame(
            connection, zvrpc::frame_kind::request, std::chrono::steady_clock::now() + idle_limit);
        if (frame.status != zvrpc::io_status::done) return;
        const std::optional<zvrpc::request_frame> request = zvrpc::decode_request(frame.payload);
        if (!request || !answer(connection, allowed, peer.uid, *request)) return;
    }
}

bool rpc_server::answer(int connection, bool allowed, uid_t caller, const zvrpc::request_frame& request) {
    const auto started = std::chrono::steady_clock::now();
    command_result result{result_code::client_impersonation_failed, {}};
    if (allowed) {
        m_journal.record(request.command_id, request.request);
        const auto found = m_options.faults.find(request.command_id);
        const fault* injected = found == m_options.faults.end() ? nullptr : &found->second;
        if (injected && injected->what == fault::kind::delay && wait_or_stop(injected->delay)) return false;
        if (injected && injected->what == fault::kind::drop) return false;
        if (injected && injected->what == fault::kind::code) {
            result = {injected->code, {}};
        } else if (injected && injected->what == fault::kind::malformed) {
            result = {result_code::success, std::u16string(malformed_answer)};
        } else {
            try {
                result = run_command(m_profile, request.service, request.command_id, request.request);
            } catch (const std::exception&) {
                result = {result_code::internal_error, {}};
            }
        }
    }
    log::command(request.command_id, caller, result.code, std::chrono::steady_clock::now() - started, request.request);
    std::vector<std::byte> frame;
    try {
        frame = zvrpc::encode_response(result.code, result.response);
    } catch (const std::exception&) {  // an answer too large for one frame
        frame = zvrpc::encode_response(result_code::internal_error, {});
    }
    return zvrpc::send_all(connection, frame, std::chrono::steady_clock::now() + idle_limit) == zvrpc::io_status::done;
}

bool rpc_server::wait_or_stop(std::chrono::milliseconds time) {
    std::unique_lock lock(m_mutex);
    return m_stopped.wait_for(lock, time, [this] { return m_stopping; });
}

}  // namespace sysprops
