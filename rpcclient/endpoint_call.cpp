#include "endpoint_call.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "client_settings.h"
#include "protocol/frame.h"
#include "protocol/runtime_dir.h"
#include "protocol/stream_io.h"
#include "protocol/unique_fd.h"
#include "rpc_failure.h"

namespace zvrpc {
namespace {

std::string system_message(int error) { return std::strerror(error); }

// The uid that the process at the endpoint must run as.
uid_t expected_service_uid(const client_settings& settings) {
    if (settings.service_uid) return *settings.service_uid;
    struct stat folder {};
    if (::stat(settings.runtime_dir.c_str(), &folder) != 0) {
        fail(server_unavailable, "no service is listening: runtime folder " + settings.runtime_dir + ": " +
                                     system_message(errno));
    }
    // A folder that others may write to says nothing about who made the socket in it.
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        fail(server_unavailable, "runtime folder " + settings.runtime_dir +
                                     " is writable by other users, so its endpoints cannot be trusted");
    }
    return folder.st_uid;
}

unique_fd connect_to(const std::string& path, const std::string& endpoint, std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) fail(E_INVALIDARG, "socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    unique_fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) fail(call_failed, "cannot create a socket: " + system_message(errno));
    // Bounds connect when the service's backlog is full.
    const timeval limit{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    int rc;
    do {
        rc = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        if (error == ENOENT || error == ECONNREFUSED || error == ENOTDIR) {
            fail(server_unavailable, "no service is listening at endpoint " + endpoint + " (" + path + ")");
        }
        if (error == EAGAIN || error == ETIMEDOUT) {
            fail(call_failed, "endpoint " + endpoint + " accepted no connection within " +
                                  std::to_string(timeout.count()) + " ms");
        }
        fail(server_unavailable, "cannot connect to endpoint " + endpoint + ": " + system_message(error));
    }
    return socket;
}

void check_peer(int socket, uid_t expected, const std::string& endpoint) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        fail(server_unavailable, "cannot tell who listens at endpoint " + endpoint + ": " + system_message(errno));
    }
    if (peer.uid != expected) {
        fail(server_unavailable, "the process listening at endpoint " + endpoint + " runs as uid " +
                                     std::to_string(peer.uid) + ", not as the service's uid " +
                                     std::to_string(expected));
    }
}

[[noreturn]] void fail_io(io_status status, const std::string& endpoint, std::chrono::milliseconds timeout,
                          const char* while_doing) {
    switch (status) {
        case io_status::timed_out:
            fail(call_failed, "no answer from endpoint " + endpoint + " within " + std::to_string(timeout.count()) +
                                  " ms");
        case io_status::closed:
            fail(call_failed, std::string("the connection to endpoint ") + endpoint + " was lost " + while_doing);
        default:
            fail(call_failed, std::string("the call to endpoint ") + endpoint + " failed " + while_doing);
    }
}

}  // namespace

command_answer call_endpoint(std::u16string_view endpoint_name, std::u16string_view service, std::uint32_t command_id,
                             std::u16string_view request) {
    if (!is_endpoint_name(endpoint_name)) {
        fail(E_INVALIDARG, "an endpoint name is a plain name of letters, digits, '_', '-' and '.', not starting with '.'");
    }
    const std::string endpoint(endpoint_name.begin(), endpoint_name.end());  // ASCII, checked above
    const client_settings settings = read_client_settings();
    const deadline until = std::chrono::steady_clock::now() + settings.call_timeout;
    std::vector<std::byte> frame;
    try {
        frame = encode_request(command_id, endpoint_name, service, request);
    } catch (const std::length_error&) {
        fail(E_INVALIDARG, "the command does not fit in one frame of at most 16 MiB");
    }

    const uid_t service_uid = expected_service_uid(settings);
    const unique_fd socket = connect_to(socket_path(settings.runtime_dir, endpoint), endpoint, settings.call_timeout);
    check_peer(socket.get(), service_uid, endpoint);

    if (const io_status s = send_all(socket.get(), frame, until); s != io_status::done) {
        fail_io(s, endpoint, settings.call_timeout, "while sending the command");
    }
    received_frame answer = receive_frame(socket.get(), frame_kind::response, until);
    if (answer.status != io_status::done) {
        if (answer.status == io_status::failed) fail(call_failed, "malformed answer from endpoint " + endpoint);
        fail_io(answer.status, endpoint, settings.call_timeout, "before the answer came");
    }
    std::optional<response_frame> decoded = decode_response(answer.payload);
    if (!decoded) fail(call_failed, "malformed answer from endpoint " + endpoint);
    return {decoded->result_code, std::move(decoded->response)};
}

}  // namespace zvrpc
