#include "endpoint_call.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "call_settings.h"
#include "client_settings.h"
#include "connection_pool.h"
#include "wire/frame.h"
#include "wire/receive_buffer.h"
#include "rpc_failure.h"
#include "wire/command_catalog.h"
#include "transport.h"

namespace zvrpc {
namespace {

using steady = std::chrono::steady_clock;

// A kept connection unused for this long is not trusted to be open any more: the service ends
// idle connections after 10 s, and a new one costs less than a command lost in that race.
constexpr std::chrono::seconds keep_unused_for{5};

// A request text of more bytes than this is sent from the caller's string after the frame's
// other bytes; a smaller one is copied behind them, so that its frame leaves in one write.
constexpr std::size_t copied_request_bytes = 64 * 1024;
// A thread keeps the storage of its last frame up to this size.
constexpr std::size_t kept_frame_storage = 2 * copied_request_bytes;

[[noreturn]] void fail_io(io_status status, const std::string& endpoint, std::chrono::milliseconds timeout,
                          const char* while_doing) {
    switch (status) {
        case io_status::timed_out:
            comkit::throw_failure(call_failed, "no answer from endpoint " + endpoint + " within " +
                                                   std::to_string(timeout.count()) + " ms");
        case io_status::closed:
            comkit::throw_failure(call_failed,
                                  std::string("the connection to endpoint ") + endpoint + " was lost " + while_doing);
        default:
            comkit::throw_failure(call_failed,
                                  std::string("the call to endpoint ") + endpoint + " failed " + while_doing);
    }
}

// Reads one answer frame. Small answers come in one receive into the stack; a larger one grows
// a buffer as its bytes arrive.
command_answer receive_answer(endpoint_stream& stream, deadline until, const std::string& endpoint,
                              std::chrono::milliseconds timeout) {
    std::byte first[4096];
    std::size_t have = 0;
    std::optional<frame_header> header;
    while (!header) {
        std::size_t got = 0;
        const io_status s = stream.receive_some(std::span(first).subspan(have), until, got);
        if (s != io_status::done) fail_io(s, endpoint, timeout, "before the answer came");
        have += got;
        if (have < frame_header_size) continue;
        header = decode_header(first);
        if (!header || header->kind != frame_kind::response)
            comkit::throw_failure(call_failed, "malformed answer from endpoint " + endpoint);
    }
    const std::size_t total = frame_header_size + header->payload_size;
    // Nothing comes unasked, so bytes beyond the answer are as wrong as a short one.
    if (have > total) comkit::throw_failure(call_failed, "malformed answer from endpoint " + endpoint);
    std::optional<response_frame> decoded;
    if (have == total) {
        decoded = decode_response(std::span<const std::byte>(first + frame_header_size, header->payload_size));
    } else {
        receive_buffer rest;
        const auto room = rest.room(have);
        std::memcpy(room.data(), first, have);
        rest.commit(have);
        while (rest.size() < total) {
            const auto into = rest.room(total - rest.size());
            std::size_t got = 0;
            const io_status s = stream.receive_some(into.first(std::min(into.size(), total - rest.size())), until, got);
            if (s != io_status::done) fail_io(s, endpoint, timeout, "before the answer came");
            rest.commit(got);
        }
        decoded = decode_response(rest.bytes().subspan(frame_header_size));
    }
    if (!decoded) comkit::throw_failure(call_failed, "malformed answer from endpoint " + endpoint);
    return {decoded->result_code, std::move(decoded->response)};
}

}  // namespace

command_answer call_endpoint(std::u16string_view endpoint_name, std::u16string_view service, std::uint32_t command_id,
                             std::u16string_view request) {
    std::unique_ptr<call_settings> spare;
    call_settings& kept = call_settings::of_this_thread(spare);
    kept.update(endpoint_name);
    const client_settings& settings = kept.settings();
    const std::string& endpoint = kept.endpoint();
    const steady::time_point now = steady::now();
    const deadline until = now + settings.call_timeout;
    request_parts frame;
    try {
        frame = encode_request_parts(command_id, endpoint_name, service, request, std::move(kept.frame_storage));
    } catch (const std::length_error&) {
        comkit::throw_failure(E_INVALIDARG, "the command does not fit in one frame of at most 16 MiB");
    }
    if (frame.units.size() <= copied_request_bytes) {
        frame.head.insert(frame.head.end(), frame.units.begin(), frame.units.end());
        frame.units = {};
    }
    // Its storage serves the thread's next frame once this one has left, when it is no larger
    // than a frame that is sent from it whole.
    struct storage_kept_after {
        std::vector<std::byte>& from;
        std::vector<std::byte>& into;
        ~storage_kept_after() {
            if (from.capacity() <= kept_frame_storage) into = std::move(from);
        }
    } const frame_storage_back{frame.head, kept.frame_storage};

    // A kept connection serves when it was made for the same purpose (endpoint and expected
    // service account), and is recent enough; else the call opens one once the process has room.
    connection_pool& pool = connection_pool::process_pool();
    const connection_purpose& what = kept.purpose();
    std::optional<connection_pool::lease> held = pool.take(what, keep_unused_for, until);
    if (!held) {
        comkit::throw_failure(call_failed, "no connection to endpoint " + endpoint + " came free within " +
                                               std::to_string(settings.call_timeout.count()) +
                                               " ms: this process has " + std::to_string(connection_pool::most_open) +
                                               " open, all in use");
    }
    const auto connect = [&] {
        return raising_transport_failures(
            [&] { return connect_checked(settings.transport, what, endpoint, settings.call_timeout, until); });
    };
    if (!held->stream) held->stream = connect();
    endpoint_stream& stream = *held->stream;

    const auto send_frame = [&](std::size_t& sent) {
        io_status status = stream.send_all(frame.head, until, sent);
        if (status != io_status::done || frame.units.empty()) return status;
        std::size_t more = 0;
        status = stream.send_all(frame.units, until, more);
        sent += more;
        return status;
    };
    std::size_t sent = 0;
    io_status s = send_frame(sent);
    if (s == io_status::closed && sent == 0) {
        // Closed before anything of this command left: the service ended the connection (idle,
        // to make room, or restarted). Nothing reached it, so the command goes once on another.
        stream = connect();
        s = send_frame(sent);
    }
    if (s != io_status::done) fail_io(s, endpoint, settings.call_timeout, "while sending the command");
    command_answer answer = receive_answer(stream, until, endpoint, settings.call_timeout);

    // The service closes the connection of a user it does not serve right after saying so: a
    // command sent on it then would be lost in that race.
    if (answer.result_code == sysprops::wire::result_code::client_impersonation_failed) return answer;
    pool.give_back(what, std::move(*held));
    return answer;
}

}  // namespace zvrpc
