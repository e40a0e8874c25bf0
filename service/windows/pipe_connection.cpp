#include "pipe_connection.h"

#include <algorithm>
#include <exception>

#include "receive_room.h"
#include "request_frames.h"
#include "result_codes.h"

namespace sysprops {
namespace {

// A buffer this large is given back once its frame is handled.
constexpr std::size_t kept_buffer_capacity = 64 * 1024;

DWORD milliseconds_until(steady::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now()).count();
    return left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, 24LL * 3600 * 1000));
}

}  // namespace

pipe_connection::pipe_connection(win32::unique_handle pipe, bool allowed, std::string caller_name,
                                 const command_handling& commands, journal& journal, connection_limits& limits,
                                 connection_times times, HANDLE stop)
    : m_pipe(std::move(pipe)),
      m_caller_name(std::move(caller_name)),
      m_caller{allowed, m_caller_name},
      m_commands(commands),
      m_journal(journal),
      m_limits(limits),
      m_times(times),
      m_stop(stop),
      m_ended(win32::make_event()),
      m_io_done(win32::make_event()) {
    m_io.hEvent = m_io_done.get();
}

bool pipe_connection::has_unread_bytes() const noexcept {
    DWORD available = 0;
    return ::PeekNamedPipe(m_pipe.get(), nullptr, 0, nullptr, &available, nullptr) && available != 0;
}

void pipe_connection::serve() noexcept {
    try {
        serve_frames();
    } catch (const std::exception&) {  // no memory for a frame: this connection ends, the service goes on
    }
    // Counted out before the handle closes, so that the limits never reach a closed one. Closed,
    // not disconnected: the client still reads what was written, then sees the end.
    m_limits.leave(*this);
    m_pipe.reset();
    m_finished.store(true, std::memory_order_release);
}

void pipe_connection::serve_frames() {
    steady::time_point idle_since = steady::now();
    steady::time_point frame_started = idle_since;
    bool read_after_end = false;
    for (;;) {
        // Every complete frame first, one command at a time.
        for (;;) {
            const std::optional<held_request> next = next_request(m_in.bytes());
            if (!next) break;
            if (!next->request) return;  // not ours: no answer
            const bool goes_on = handle(*next->request);
            m_in.consume(next->frame_size);
            if (m_in.size() == 0 && m_in.capacity() > kept_buffer_capacity) {
                m_in.release();
                m_limits.hold(*this, 0);
            }
            if (!goes_on) return;
            idle_since = frame_started = steady::now();  // a frame that came behind it starts now
        }
        // What the frame in progress still needs (see make_receive_room for how it is held); its
        // header, when there, was found a request's above.
        const std::size_t wanted = *bytes_wanted(m_in.bytes());
        // Ended by the limits: what had arrived by then is read once (a read finds it at once,
        // before it sees the end), so that a command its client sent in time is answered.
        if (ended.load(std::memory_order_relaxed)) {
            if (read_after_end) return;
            read_after_end = true;
        }
        if (!make_receive_room(m_in, wanted, *this, m_limits)) return;  // it holds as much as it may
        const std::span<std::byte> room = m_in.room(wanted);
        const steady::time_point deadline =
            m_in.size() == 0 ? idle_since + m_times.idle_limit : frame_started + m_times.frame_limit;
        const std::optional<DWORD> n = read(room, deadline);
        if (!n || *n == 0) return;
        const steady::time_point now = steady::now();
        if (m_in.size() == 0) frame_started = now;
        m_in.commit(*n);
        made_progress(now);
    }
}

bool pipe_connection::handle(const zvrpc::request_view& request) {
    const steady::time_point started = steady::now();
    const command_step step = m_commands.take(m_caller, request, m_journal_batch, started);
    // Its journal line is written before its answer leaves; an answer whose line is not in the
    // file fails.
    const bool journaled = m_journal.write(m_journal_batch);
    m_journal_batch.clear();
    if (step.awaits_batch && !journaled) return send(failed_answer());
    switch (step.what) {
        case command_step::kind::close: return false;
        case command_step::kind::delay:
            busy.store(true, std::memory_order_relaxed);
            if (!wait_until(started + step.delay)) return false;
            return send(m_commands.finish_delayed(m_caller, request, started));
        case command_step::kind::answer_then_close: send(step.result); return false;
        case command_step::kind::answer: return send(step.result);
    }
    return false;
}

bool pipe_connection::send(const command_result& result) {
    std::vector<std::byte> frame;
    try {
        frame = zvrpc::encode_response(result.code, result.response);
    } catch (const std::length_error&) {  // an answer too large for one frame
        frame = zvrpc::encode_response(result_code::internal_error, {});
    }
    busy.store(true, std::memory_order_relaxed);
    const steady::time_point ready = steady::now();
    made_progress(ready);  // a delay of the service's own is not the peer's
    const bool sent = write(frame, ready + m_times.frame_limit);
    busy.store(false, std::memory_order_relaxed);
    return sent;
}

std::optional<DWORD> pipe_connection::read(std::span<std::byte> room, steady::time_point deadline) {
    ::ResetEvent(m_io_done.get());
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(room.size(), 1u << 30));
    return finish(::ReadFile(m_pipe.get(), room.data(), size, nullptr, &m_io), deadline);
}

bool pipe_connection::write(std::span<const std::byte> bytes, steady::time_point deadline) {
    while (!bytes.empty()) {
        ::ResetEvent(m_io_done.get());
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        const std::optional<DWORD> n = finish(::WriteFile(m_pipe.get(), bytes.data(), size, nullptr, &m_io), deadline);
        if (!n || *n == 0) return false;
        bytes = bytes.subspan(*n);
        made_progress(steady::now());
    }
    return true;
}

std::optional<DWORD> pipe_connection::finish(BOOL begun, steady::time_point deadline) {
    if (!begun && ::GetLastError() != ERROR_IO_PENDING) return std::nullopt;  // the client is gone
    const HANDLE waits[] = {m_io_done.get(), m_stop, m_ended.get()};
    DWORD moved = 0;
    for (;;) {
        const DWORD woken = ::WaitForMultipleObjects(3, waits, FALSE, milliseconds_until(deadline));
        if (woken == WAIT_OBJECT_0) break;
        if (woken == WAIT_TIMEOUT && steady::now() < deadline) continue;
        // Overdue, stopped or ended: the operation is cancelled and waited for, since it
        // writes into this object.
        ::CancelIoEx(m_pipe.get(), &m_io);
        ::GetOverlappedResult(m_pipe.get(), &m_io, &moved, TRUE);
        return std::nullopt;
    }
    if (!::GetOverlappedResult(m_pipe.get(), &m_io, &moved, FALSE)) return std::nullopt;
    return moved;
}

bool pipe_connection::wait_until(steady::time_point until) {
    const HANDLE waits[] = {m_stop, m_ended.get()};
    for (;;) {
        const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, milliseconds_until(until));
        if (woken != WAIT_TIMEOUT) return false;
        if (steady::now() >= until) return true;
    }
}

}  // namespace sysprops
