#include "connection_worker.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>

#include "receive_room.h"
#include "request_frames.h"
#include "result_codes.h"

namespace sysprops {
namespace {

// Idle and trickling connections are looked at this often.
constexpr std::chrono::milliseconds sweep_interval{250};
// A connection keeps a buffer up to this size between frames; a larger one goes to the worker's
// spare once its frame is handled, and a frame that grows past this size takes the spare.
constexpr std::size_t kept_buffer_capacity = 64 * 1024;
// A connection keeps the storage of an answer up to this size for the next one.
constexpr std::size_t kept_answer_capacity = 1024;

// Markers of the two descriptors that are no connection.
char stop_marker, wake_marker;

}  // namespace

void served_connection::shut_down() noexcept {
    // Nothing the peer sends from here on arrives, and its sending fails at once: a client then
    // knows that no byte of its command left. The worker wakes to the end: it answers a command
    // that had arrived whole, when the answer goes at once, and then reads the end and closes.
    ::shutdown(socket.get(), SHUT_RD);
}

bool served_connection::has_unread_bytes() const noexcept {
    int unread = 0;
    return ::ioctl(socket.get(), FIONREAD, &unread) == 0 && unread != 0;
}

connection_worker::connection_worker(const service_options& options, device_profile& profile, journal& journal,
                                     connection_limits& limits, connection_times times, int stop_event)
    : m_commands(options, profile, journal),
      m_journal(journal),
      m_limits(limits),
      m_times(times),
      m_stop_event(stop_event),
      m_epoll(::epoll_create1(EPOLL_CLOEXEC)),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!m_epoll || !m_wake) throw std::runtime_error("cannot create the descriptors of a worker");
    epoll_event stop{EPOLLIN, {.ptr = &stop_marker}};
    epoll_event wake{EPOLLIN, {.ptr = &wake_marker}};
    if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, m_stop_event, &stop) != 0 ||
        ::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, m_wake.get(), &wake) != 0) {
        throw std::runtime_error("cannot watch the descriptors of a worker");
    }
}

void connection_worker::adopt(std::unique_ptr<served_connection> connection) {
    m_load.fetch_add(1, std::memory_order_relaxed);
    {
        const std::lock_guard lock(m_adopted_mutex);
        m_adopted.push_back(std::move(connection));
    }
    const std::uint64_t one = 1;
    (void)!::write(m_wake.get(), &one, sizeof one);
}

void connection_worker::run() {
    epoll_event events[64];
    m_now = steady::now();
    m_next_sweep = m_now + sweep_interval;
    for (;;) {
        const int n = ::epoll_wait(m_epoll.get(), events, 64, wait_time());
        if (n < 0 && errno != EINTR) break;
        m_now = steady::now();
        bool stopping = false;
        for (int i = 0; i < n; ++i) {
            void* const what = events[i].data.ptr;
            if (what == &stop_marker) {
                stopping = true;
            } else if (what == &wake_marker) {
                take_adopted();
            } else {
                on_ready(*static_cast<served_connection*>(what), events[i].events);
            }
        }
        if (m_delayed != 0) run_delayed();
        send_answers();
        if (m_now >= m_next_sweep) sweep();
        close_dead();
        if (stopping) break;
    }
    take_adopted();
    for (auto& [c, owned] : m_connections) kill(*c);
    close_dead();
}

int connection_worker::wait_time() const {
    if (m_connections.empty() && m_delayed == 0) return -1;
    steady::time_point until = m_next_sweep;
    if (m_delayed != 0) {
        for (const auto& [c, owned] : m_connections) {
            if (c->delayed && c->delayed_until < until) until = c->delayed_until;
        }
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - steady::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

void connection_worker::take_adopted() {
    std::uint64_t count = 0;
    (void)!::read(m_wake.get(), &count, sizeof count);
    std::vector<std::unique_ptr<served_connection>> adopted;
    {
        const std::lock_guard lock(m_adopted_mutex);
        adopted.swap(m_adopted);
    }
    for (auto& owned : adopted) {
        served_connection* const c = owned.get();
        c->idle_since = m_now;
        m_connections.emplace(c, std::move(owned));
        epoll_event watch{EPOLLIN | EPOLLRDHUP, {.ptr = c}};
        if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, c->socket.get(), &watch) != 0) kill(*c);
    }
}

void connection_worker::on_ready(served_connection& c, std::uint32_t events) {
    if (c.dead) return;
    if (c.watching_output) {
        send(c);
        return;
    }
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) receive(c);
}

void connection_worker::receive(served_connection& c) {
    for (;;) {
        // What the frame in progress still needs (see make_receive_room for how it is held).
        const std::optional<std::size_t> still_needed = bytes_wanted(c.in.bytes());
        if (!still_needed) {
            kill(c);  // not ours: no answer
            break;
        }
        const std::size_t wanted = *still_needed;
        if (!make_receive_room(c.in, wanted, c, m_limits)) {
            kill(c);  // the peer holds as much as the service lets it
            break;
        }
        if (c.in.capacity_for(wanted) > std::max(kept_buffer_capacity, c.in.storage_size()) &&
            m_spare.size > c.in.storage_size()) {
            c.in.grow_into(std::move(m_spare));
            m_spare_used = true;
        }
        const std::span<std::byte> room = c.in.room(wanted);
        c.in_tally.update(c.in.capacity());
        const ssize_t n = ::recv(c.socket.get(), room.data(), room.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            kill(c);  // the peer is gone (or the limits ended it)
            break;
        }
        if (c.in.size() == 0) c.frame_started = m_now;
        c.in.commit(static_cast<std::size_t>(n));
        const steady::time_point received_at = steady::now();
        c.made_progress(received_at);  // not the round's time: the limits compare it across workers
        handle_frames(c, received_at);
        if (c.dead || !c.out.empty() || c.delayed || static_cast<std::size_t>(n) < room.size()) break;
    }
}

void connection_worker::handle_frames(served_connection& c, steady::time_point now) {
    // One command at a time per connection: the next waits until this one's answer has left.
    while (!c.dead && c.out.empty() && !c.delayed && !c.close_after_answer) {
        const std::optional<held_request> next = next_request(c.in.bytes());
        if (!next) break;
        if (!next->request) {
            kill(c);
            return;
        }
        c.owed.store(true);
        handle(c, *next->request, now);
        c.in.consume(next->frame_size);
        if (c.in.size() != 0) c.frame_started = m_now;
        if (c.in.size() == 0 && c.in.storage_size() > kept_buffer_capacity) {
            keep_spare(c.in.release());
            c.in_tally.update(0);
            m_limits.hold(c, 0);
        }
    }
}

void connection_worker::handle(served_connection& c, const zvrpc::request_view& request, steady::time_point now) {
    const steady::time_point started = now;
    command_step step = m_commands.take({c.allowed, c.caller}, request, m_journal_batch, started);
    switch (step.what) {
        case command_step::kind::answer_then_close:
            c.close_after_answer = true;
            answer(c, step.result, step.awaits_batch);
            return;
        case command_step::kind::close:
            kill(c);  // closed after the batch's journal lines are written
            return;
        case command_step::kind::delay:
            c.busy.store(true, std::memory_order_relaxed);
            c.delayed_since = started;
            c.delayed_until = started + step.delay;
            c.delayed = zvrpc::copy_of(request);  // outlives the frame in the buffer
            ++m_delayed;
            return;
        case command_step::kind::answer: answer(c, step.result, step.awaits_batch); return;
    }
}

void connection_worker::answer(served_connection& c, const command_result& result, bool awaits_journal) {
    c.awaits_journal = awaits_journal;
    try {
        zvrpc::encode_response_into(c.out, result.code, result.response);
    } catch (const std::exception&) {  // an answer too large for one frame
        zvrpc::encode_response_into(c.out, result_code::internal_error, {});
    }
    c.out_sent = 0;
    c.frame_started = m_now;
    c.busy.store(true, std::memory_order_relaxed);
    c.made_progress(steady::now());  // a delay of the service's own is not the peer's
    m_answered.push_back(&c);
}

void connection_worker::run_delayed() {
    for (const auto& [c, owned] : m_connections) {
        if (!c->delayed || c->delayed_until > m_now || c->dead) continue;
        zvrpc::request_frame request = std::move(*c->delayed);
        c->delayed.reset();
        --m_delayed;
        answer(*c, m_commands.finish_delayed({c->allowed, c->caller}, zvrpc::view_of(request), c->delayed_since));
    }
}

void connection_worker::send_answers() {
    // The batch's journal lines are written before any of its answers leaves, and an answer
    // whose line is not in the file fails; an answer sent may let further frames of its
    // connection be handled, which form the next round.
    while (!m_answered.empty() || !m_journal_batch.empty()) {
        const bool journaled = m_journal.write(m_journal_batch);
        m_journal_batch.clear();
        std::vector<served_connection*> answered;
        answered.swap(m_answered);
        for (served_connection* c : answered) {
            if (c->awaits_journal && !journaled) c->out = zvrpc::encode_response(failed_answer().code, {});
            c->awaits_journal = false;
            if (!c->dead) send(*c);
        }
    }
}

void connection_worker::send(served_connection& c) {
    // One reading of the clock stands for this whole attempt, whose sends do not block.
    const steady::time_point now = steady::now();
    if (c.owed.load(std::memory_order_relaxed)) {
        c.owed.store(false, std::memory_order_relaxed);
        c.made_progress(now);  // its wait for the service ends here
    }
    while (c.out_sent < c.out.size()) {
        const ssize_t n =
            ::send(c.socket.get(), c.out.data() + c.out_sent, c.out.size() - c.out_sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.out_sent += static_cast<std::size_t>(n);
            c.made_progress(now);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The limits ended it with a command that had arrived: its answer had one chance.
            if (c.ended.load(std::memory_order_relaxed)) {
                kill(c);
            } else {
                watch_output(c, true);
            }
            return;
        }
        kill(c);
        return;
    }
    c.out.clear();
    if (c.out.capacity() > kept_answer_capacity) c.out.shrink_to_fit();
    c.out_sent = 0;
    c.busy.store(false, std::memory_order_relaxed);
    if (c.watching_output) watch_output(c, false);
    if (c.close_after_answer) {
        kill(c);
        return;
    }
    c.idle_since = m_now;
    if (c.in.size() != 0) handle_frames(c, now);  // a frame that came behind the one just answered
}

void connection_worker::watch_output(served_connection& c, bool on) {
    epoll_event watch{(on ? EPOLLOUT : EPOLLIN) | EPOLLRDHUP, {.ptr = &c}};
    if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_MOD, c.socket.get(), &watch) != 0) kill(c);
    c.watching_output = on;
}

void connection_worker::sweep() {
    m_next_sweep = m_now + sweep_interval;
    if (!m_spare_used) m_spare = {};
    m_spare_used = false;
    for (const auto& [c, owned] : m_connections) {
        if (c->dead || c->delayed) continue;
        const bool in_progress = c->in.size() != 0 || !c->out.empty();
        const bool overdue =
            in_progress ? m_now - c->frame_started > m_times.frame_limit : m_now - c->idle_since > m_times.idle_limit;
        if (overdue) kill(*c);
    }
}

void connection_worker::keep_spare(zvrpc::receive_storage storage) {
    if (storage.size > m_spare.size && storage.size <= zvrpc::frame_header_size + zvrpc::max_payload_size) {
        m_spare = std::move(storage);
        m_spare_used = true;  // kept at least until the sweep after next
    }
}

void connection_worker::kill(served_connection& c) {
    if (c.dead) return;
    c.dead = true;
    m_dead.push_back(&c);
}

void connection_worker::close_dead() {
    for (served_connection* c : m_dead) close(*c);
    m_dead.clear();
}

void connection_worker::close(served_connection& c) {
    const auto found = m_connections.find(&c);
    if (found == m_connections.end()) return;
    if (c.delayed) --m_delayed;
    // Counted out before the descriptor closes, so that the limits never shut down a reused one.
    m_limits.leave(c);
    m_connections.erase(found);  // closes the socket, which leaves the epoll set with it
    m_load.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace sysprops
