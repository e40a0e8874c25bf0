// What the service needs of a platform to listen: its endpoint, taken as the options say, and the
// connections that come to it served until the service stops. The commands, limits, profile and
// journal under it are the same everywhere. Each platform's folder (unix/, windows/; the build
// puts one on the include path) defines the types in its listener_types.h and these functions in
// its sources.
#pragma once

#include <concepts>
#include <string>

#include "connection_limits.h"
#include "device_profile.h"
#include "journal.h"
#include "listener_types.h"
#include "service_options.h"

namespace sysprops {

// An endpoint that listens: clients that come wait until its connections are served. `where()`
// is what they reach it as, for "listening on ...". It is the service's until it is destroyed,
// which gives the endpoint up.
template <typename Endpoint>
concept listening_endpoint_type = !std::copyable<Endpoint> && requires(const Endpoint& endpoint) {
    { endpoint.where() } -> std::same_as<const std::string&>;
};
static_assert(listening_endpoint_type<listening_endpoint>);

// Takes the endpoint that `options` name, or the one the system handed over: the socket of
// systemd's socket activation, or one in the runtime folder on Unix; the named pipe on Windows.
// Never shares it with a process that holds it already. Throws std::runtime_error saying why it
// cannot (another service listens there, its place is not safe, the system refuses).
listening_endpoint listen_at_endpoint(const service_options& options);

// Serves the connections of `endpoint` within `bounds` and `times`, each command through the
// profile and the journal, until `stop` is raised; then ends every connection, waits for what
// served them and returns. Throws std::runtime_error when it cannot begin.
void serve_connections(listening_endpoint& endpoint, stop_event stop, const service_options& options,
                       device_profile& profile, journal& journal, connection_bounds bounds = {},
                       connection_times times = {});

// Tells whoever waits for the service that it listens at `where` (as the endpoint's where()
// says): the log first, since what that sets off comes after it in the log, then the line
// "listening on WHERE" on stdout. Returns the line, for what else the platform tells.
std::string announce_listening(const std::string& where);

}  // namespace sysprops
