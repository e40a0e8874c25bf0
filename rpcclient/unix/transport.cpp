#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "endpoint_folder.h"
#include "wire/unix/runtime_dir.h"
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
    if (error != std::errc{} || at != end)
        fail_transport(E_INVALIDARG, "ZV_RPC_SERVICE_UID is not a user id: " + *text);
    return value;
}

// How to start what the client looks for, for the message that says none was found.
constexpr const char* how_to_start =
    "start one with 'sysprops-service --profile FILE' (it listens where this user's client looks first), "
    "or the system's with 'systemctl start sysprops-service.socket'";

// Why a place held no endpoint that the client could use.
struct place_passed {
    std::string dir;
    std::string why;
};

[[noreturn]] void fail_nothing_found(const std::string& endpoint, const std::vector<place_passed>& passed,
                                     bool untrusted) {
    std::string message = std::string(untrusted ? "no trusted service is listening" : "no service is listening") +
                          " at endpoint " + endpoint + "; looked in ";
    for (std::size_t i = 0; i < passed.size(); ++i) {
        if (i != 0) message += ", ";
        message += passed[i].dir + " (" + passed[i].why + ")";
    }
    fail_transport(server_unavailable, message + "; " + how_to_start);
}

}  // namespace

std::optional<std::string> environment_setting(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    return std::string(text);
}

void read_setting_texts(std::span<const char* const> names, std::string& texts) {
    texts.clear();
    // A text holds no NUL: after each, one ends it; an unset one is a NUL alone. True when set.
    const auto add = [&texts](const char* name) {
        const char* const text = std::getenv(name);
        const bool set = text && *text;
        if (set) texts.append(1, '=').append(text);
        texts.push_back('\0');
        return set;
    };
    add("ZV_RPC_SERVICE_UID");
    add("XDG_RUNTIME_DIR");
    // Without a runtime folder setting, the places depend on the user id too.
    if (!add("ZV_RPC_RUNTIME_DIR")) texts += std::to_string(::getuid());
    for (const char* name : names) add(name);
}

transport_settings read_transport_settings() {
    transport_settings settings;
    settings.places = runtime_places_from_environment();
    settings.service_uid = uid_setting();
    return settings;
}

connection_purpose purpose_of(const transport_settings& settings, std::string_view endpoint) {
    return {std::string(endpoint), settings.places, settings.service_uid};
}

endpoint_stream connect_checked(const transport_settings& settings, const connection_purpose&,
                                std::string_view endpoint_name, std::chrono::milliseconds timeout, deadline) {
    const std::string endpoint(endpoint_name);
    const std::string name = socket_name(endpoint);
    std::vector<place_passed> passed;
    bool untrusted = false;
    // The first place that holds a live endpoint in a trusted folder wins; each is checked and
    // connected to through one descriptor of its folder.
    for (const runtime_place& place : settings.places) {
        endpoint_folder folder(place);
        if (!folder) {
            passed.push_back({place.dir, folder.why()});
            continue;
        }
        if (!folder.holds_socket(name)) {
            passed.push_back({place.dir, "no socket " + name});
            continue;
        }
        const std::optional<uid_t> owner = settings.service_uid ? settings.service_uid : folder.trusted_owner();
        if (!owner) {
            passed.push_back({place.dir, folder.why()});
            untrusted = true;
            continue;
        }
        const std::string path = folder.path_of(name);
        byte_stream stream;
        int error = 0;
        // The socket's own time-outs bound connect by the whole call time-out, as every send and
        // receive after it is bounded by the deadline.
        switch (byte_stream::connect(path, timeout, stream, error)) {
            case byte_stream::connect_status::connected: break;
            case byte_stream::connect_status::nobody_listens:
                passed.push_back({place.dir, "its socket is left by a service that is gone"});
                continue;
            case byte_stream::connect_status::timed_out:
                fail_transport(call_failed, "endpoint " + endpoint + " accepted no connection within " +
                                                std::to_string(timeout.count()) + " ms");
            case byte_stream::connect_status::failed:
                if (error == ENAMETOOLONG) fail_transport(E_INVALIDARG, "socket path too long: " + path);
                fail_transport(server_unavailable, "cannot connect to endpoint " + endpoint + " in " + place.dir +
                                                       ": " + system_message(error));
        }
        unsigned peer = 0;
        if (!stream.peer_uid(peer)) {
            fail_transport(server_unavailable,
                           "cannot tell who listens at endpoint " + endpoint + ": " + system_message(errno));
        }
        if (peer != *owner) {
            fail_transport(server_unavailable, "the process listening at endpoint " + endpoint + " in " + place.dir +
                                                   " runs as uid " + std::to_string(peer) +
                                                   ", not as the service's uid " + std::to_string(*owner));
        }
        return stream;
    }
    fail_nothing_found(endpoint, passed, untrusted);
}

void guard_against_fork(void (*prepare)(), void (*parent)(), void (*child)()) {
    pthread_atfork(prepare, parent, child);
}

}  // namespace zvrpc
