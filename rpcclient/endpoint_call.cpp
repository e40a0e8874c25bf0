#include "endpoint_call.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "client_settings.h"
#include "connection_pool.h"
#include "protocol/frame.h"
#include "protocol/receive_buffer.h"
#include "protocol/runtime_dir.h"
#include "protocol/stream_io.h"
#include "rpc_failure.h"
#include "sysprops/command_catalog.h"

namespace zvrpc {
namespace {

using steady = std::chrono::steady_clock;

// A kept connection unused for this long is not trusted to be open any more: the service ends
// idle connections after 10 s, and a new one costs less than a command lost in that race.
constexpr std::chrono::seconds keep_unused_for{5};

std::string system_message(int error) { return std::strerror(error); }

// The uid that the process at the endpoint must run as: the setting, else the owner of the
// runtime folder, trusted only when it is this user or root (anyone could have made a folder
// in /tmp first and put an endpoint of their own in it).
uid_t expected_service_uid(const client_settings& settings) {
    if (settings.service_uid) return *settings.service_uid;
    struct stat folder {};
    if (::stat(settings.runtime_dir.c_str(), &folder) != 0) {
        comkit::throw_failure(server_unavailable, "no service is listening: runtime folder " + settings.runtime_dir + ": " +
                                     system_message(errno));
    }
    if (folder.st_uid != ::getuid() && folder.st_uid != 0) {
        comkit::throw_failure(server_unavailable, "runtime folder " + settings.runtime_dir + " belongs to uid " +
                                     std::to_string(folder.st_uid) +
                                     ", neither this user nor root, so its endpoints are not trusted; set "
                                     "ZV_RPC_SERVICE_UID to the uid of the service to trust it");
    }
    // A folder that others may write to says nothing about who made the socket in it.
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        comkit::throw_failure(server_unavailable, "runtime folder " + settings.runtime_dir +
                                     " is writable by other users, so its endpoints cannot be trusted");
    }
    return folder.st_uid;
}

byte_stream connect_checked(const client_settings& settings, const std::string& path, const std::string& endpoint) {
    const uid_t expected = expected_service_uid(settings);
    byte_stream stream;
    int error = 0;
    switch (byte_stream::connect(path, settings.call_timeout, stream, error)) {
        case byte_stream::connect_status::connected:
            break;
        case byte_stream::connect_status::nobody_listens:
            comkit::throw_failure(server_unavailable, "no service is listening at endpoint " + endpoint + " (" + path + ")");
        case byte_stream::connect_status::timed_out:
            comkit::throw_failure(call_failed, "endpoint " + endpoint + " accepted no connection within " +
                                  std::to_string(settings.call_timeout.count()) + " ms");
        case byte_stream::connect_status::failed:
            if (error == ENAMETOOLONG) comkit::throw_failure(E_INVALIDARG, "socket path too long: " + path);
            comkit::throw_failure(server_unavailable, "cannot connect to endpoint " + endpoint + ": " + system_message(error));
    }
    unsigned peer = 0;
    if (!stream.peer_uid(peer)) {
        comkit::throw_failure(server_unavailable, "cannot tell who listens at endpoint " + endpoint + ": " + system_message(errno));
    }
    if (peer != expected) {
        comkit::throw_failure(server_unavailable, "the process listening at endpoint " + endpoint + " runs as uid " +
                                     std::to_string(peer) + ", not as the service's uid " + std::to_string(expected));
    }
    return stream;
}

[[noreturn]] void fail_io(io_status status, const std::string& endpoint, std::chrono::milliseconds timeout,
                          const char* while_doing) {
    switch (status) {
        case io_status::timed_out:
            comkit::throw_failure(call_failed, "no answer from endpoint " + endpoint + " within " + std::to_string(timeout.count()) +
                                  " ms");
        case io_status::closed:
            comkit::throw_failure(call_failed, std::string("the connection to endpoint ") + endpoint + " was lost " + while_doing);
        default:
            comkit::throw_failure(call_failed, std::string("the call to endpoint ") + endpoint + " failed " + while_doing);
    }
}

// Reads one answer frame. Small answers come in one receive into the stack; a larger one grows
// a buffer as its bytes arrive.
command_answer receive_answer(byte_stream& stream, deadline until, const std::string& endpoint,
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
        if (!header || header->kind != frame_kind::response) comkit::throw_failure(call_failed, "malformed answer from endpoint " + endpoint);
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
    if (!is_endpoint_name(endpoint_name)) {
        comkit::throw_failure(E_INVALIDARG, "an endpoint name is a plain name of letters, digits, '_', '-' and '.', not starting with '.'");
    }
    const std::string endpoint(endpoint_name.begin(), endpoint_name.end());  // ASCII, checked above
    const client_settings settings = read_client_settings();
    const steady::time_point now = steady::now();
    const deadline until = now + settings.call_timeout;
    std::vector<std::byte> frame;
    try {
        frame = encode_request(command_id, endpoint_name, service, request);
    } catch (const std::length_error&) {
        comkit::throw_failure(E_INVALIDARG, "the command does not fit in one frame of at most 16 MiB");
    }
    const std::string path = socket_path(settings.runtime_dir, endpoint);

    // A kept connection serves when it was made for the same socket and service uid, and is
    // recent enough.
    connection_pool& pool = connection_pool::process_pool();
    connection_pool::purpose what{path, settings.service_uid};
    std::optional<byte_stream> kept_stream = pool.take(what, keep_unused_for);
    const bool kept = kept_stream.has_value();
    byte_stream stream = kept ? std::move(*kept_stream) : connect_checked(settings, path, endpoint);

    std::size_t sent = 0;
    io_status s = stream.send_all(frame, until, sent);
    if (s == io_status::closed && sent == 0 && kept) {
        // Closed before anything of this command left: the service ended the connection (idle,
        // or restarted). Nothing reached it, so the command goes once on a new connection.
        stream = connect_checked(settings, path, endpoint);
        s = stream.send_all(frame, until, sent);
    }
    if (s != io_status::done) fail_io(s, endpoint, settings.call_timeout, "while sending the command");
    command_answer answer = receive_answer(stream, until, endpoint, settings.call_timeout);

    // The service closes the connection of a user it does not serve right after saying so: a
    // command sent on it then would be lost in that race.
    if (answer.result_code == sysprops::wire::result_code::client_impersonation_failed) return answer;
    pool.give_back(std::move(what), std::move(stream));
    return answer;
}

}  // namespace zvrpc
