// What the call logic needs of a platform: where endpoints are and whom to expect there, and a
// checked byte stream to one. Each platform's folder (unix/, windows/; the build puts one on the
// include path) defines the types in its transport_types.h and these functions in its sources.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "comkit/call_site.h"
#include "wire/io_status.h"
#include "rpc_failure.h"
#include "transport_types.h"

namespace zvrpc {

// How the platform's part fails (E_INVALIDARG, server_unavailable, call_failed): the call logic
// raises it as the call's failure, where it called the platform.
struct transport_failure {
    HRESULT code;
    std::string message;
};

[[noreturn]] inline void fail_transport(HRESULT code, std::string message) {
    throw transport_failure{code, std::move(message)};
}

// Runs one step of the platform's part; its failure is raised at `where`.
template <typename Step>
decltype(auto) raising_transport_failures(Step&& step, comkit::call_site where = comkit::call_site::here()) {
    try {
        return std::forward<Step>(step)();
    } catch (const transport_failure& failure) {
        comkit::throw_failure(failure.code, failure.message, where);
    }
}

// Sends every byte, or receives at least one, by the deadline. After a failed send, `sent`
// counts the bytes that may have reached the peer: 0 only when none can have.
template <typename Stream>
// clang-format off
concept endpoint_stream_type = std::movable<Stream> &&
    requires(Stream stream, std::span<const std::byte> out, std::span<std::byte> in, deadline until,
             std::size_t& count) {
        { stream.send_all(out, until, count) } -> std::same_as<io_status>;
        { stream.receive_some(in, until, count) } -> std::same_as<io_status>;
    };
// clang-format on
static_assert(endpoint_stream_type<endpoint_stream>);
static_assert(std::equality_comparable<connection_purpose>);

// The text of an environment setting; nullopt when it is not set or empty.
std::optional<std::string> environment_setting(const char* name);

// The present texts of the environment settings `names` and of those that
// read_transport_settings reads, with what else those settings depend on, written into `texts`:
// equal texts mean equal settings, so that a call reads them again only when one has changed.
void read_setting_texts(std::span<const char* const> names, std::string& texts);

// A setting that is present but not valid fails with E_INVALIDARG, saying what is.
transport_settings read_transport_settings();

// What a connection to `endpoint` (an endpoint name) is made for under these settings; never fails.
connection_purpose purpose_of(const transport_settings& settings, std::string_view endpoint);

// A new connection for `what`, once whoever listens there is known to be the service the settings
// expect (the peer's account on Unix, the pipe's owner on Windows); nothing has been sent on it.
// Fails with server_unavailable when nobody (or somebody else) listens, call_failed when no
// connection comes within `timeout` (`until`).
endpoint_stream connect_checked(const transport_settings& settings, const connection_purpose& what,
                                std::string_view endpoint, std::chrono::milliseconds timeout, deadline until);

// Registers what the connection pool does around a fork, where the platform has one.
void guard_against_fork(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace zvrpc
