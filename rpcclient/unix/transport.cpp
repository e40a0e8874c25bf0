#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "protocol/runtime_dir.h"
#include "rpc_failure.h"
#include "transport.h"

namespace zvrpc {
namespace {

std::string system_message(int error) { return std::strerror(error); }

std::optional<uid_t> uid_setting() {
    const std::optional<std::string> text = environment_setting("ZV_RPC_SERVICE_UID");
    if (!text) return std::nullopt;
    std::uint32_t value = 0;
    const char* end = text->data() + text->size();
    const auto [at, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc{} || at != end) fail_transport(E_INVALIDARG, "ZV_RPC_SERVICE_UID is not a user id: " + *text);
    return value;
}

// The uid that the process at the endpoint must run as: the setting, else the owner of the
// runtime folder, trusted only when it is this user or root (anyone could have made a folder
// in /tmp first and put an endpoint of their own in it).
uid_t expected_service_uid(const transport_settings& settings) {
    if (settings.service_uid) return *settings.service_uid;
    struct stat folder {};
    if (::stat(settings.runtime_dir.c_str(), &folder) != 0) {
        fail_transport(server_unavailable,
                       "no service is listening: runtime folder " + settings.runtime_dir + ": " + system_message(errno));
    }
    if (folder.st_uid != ::getuid() && folder.st_uid != 0) {
        fail_transport(server_unavailable, "runtime folder " + settings.runtime_dir + " belongs to uid " +
                                               std::to_string(folder.st_uid) +
                                               ", neither this user nor root, so its endpoints are not trusted; set "
                                               "ZV_RPC_SERVICE_UID to the uid of the service to trust it");
    }
    // A folder that others may write to says nothing about who made the socket in it.
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        fail_transport(server_unavailable, "runtime folder " + settings.runtime_dir +
                                               " is writable by other users, so its endpoints cannot be trusted");
    }
    return folder.st_uid;
}

}  // namespace

std::optional<std::string> environment_setting(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    return std::string(text);
}

transport_settings read_transport_settings() {
    transport_settings settings;
    settings.runtime_dir = runtime_dir_from_environment();
    settings.service_uid = uid_setting();
    return settings;
}

connection_purpose purpose_of(const transport_settings& settings, std::string_view endpoint) {
    return {socket_path(settings.runtime_dir, endpoint), settings.service_uid};
}

endpoint_stream connect_checked(const transport_settings& settings, const connection_purpose& what,
                                std::string_view endpoint_name, std::chrono::milliseconds timeout, deadline) {
    const std::string endpoint(endpoint_name);
    const std::string& path = what.path;
    const uid_t expected = expected_service_uid(settings);
    byte_stream stream;
    int error = 0;
    // The socket's own time-outs bound connect by the whole call time-out, as every send and
    // receive after it is bounded by the deadline.
    switch (byte_stream::connect(path, timeout, stream, error)) {
        case byte_stream::connect_status::connected:
            break;
        case byte_stream::connect_status::nobody_listens:
            fail_transport(server_unavailable, "no service is listening at endpoint " + endpoint + " (" + path + ")");
        case byte_stream::connect_status::timed_out:
            fail_transport(call_failed, "endpoint " + endpoint + " accepted no connection within " +
                                            std::to_string(timeout.count()) + " ms");
        case byte_stream::connect_status::failed:
            if (error == ENAMETOOLONG) fail_transport(E_INVALIDARG, "socket path too long: " + path);
            fail_transport(server_unavailable, "cannot connect to endpoint " + endpoint + ": " + system_message(error));
    }
    unsigned peer = 0;
    if (!stream.peer_uid(peer)) {
        fail_transport(server_unavailable, "cannot tell who listens at endpoint " + endpoint + ": " + system_message(errno));
    }
    if (peer != expected) {
        fail_transport(server_unavailable, "the process listening at endpoint " + endpoint + " runs as uid " +
                                               std::to_string(peer) + ", not as the service's uid " +
                                               std::to_string(expected));
    }
    return stream;
}

void guard_against_fork(void (*prepare)(), void (*parent)(), void (*child)()) { pthread_atfork(prepare, parent, child); }

}  // namespace zvrpc
