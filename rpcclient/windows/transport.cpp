/*
 * Reads the pipe prefix and service account from the environment and opens connections to an
 * endpoint's named pipe. A purpose joins prefix and endpoint into the pipe path; connect_checked
 * opens that path, then compares the account of the server process with the expected one before it
 * hands the stream out. Failures leave through fail_transport with a code and a text, and the code
 * after such calls relies on it not returning.
 */
#include <cstring>

#include "protocol/endpoint_name.h"
#include "win32/error_text.h"
#include "win32/text.h"
#include "transport.h"

namespace zvrpc {
namespace {

// Each unit is cut to one byte, so the result is right only for ASCII input.
std::string ascii(std::u16string_view text) { return std::string(text.begin(), text.end()); }
// Right for ASCII only: where char is signed, the byte 0xE9 would widen to the unit 0xFFE9.
std::u16string widened(std::string_view ascii_text) { return std::u16string(ascii_text.begin(), ascii_text.end()); }

// Only a process running as the expected account may be sent a command: the setting, else
// LocalSystem (a service's usual account) or this user (the mirror of "root or this user").
void check_server_account(const transport_settings& settings, const pipe_stream& stream, const std::string& endpoint) {
    ULONG pid = 0;
    if (!stream.server_process_id(pid)) {
        fail_transport(server_unavailable, "cannot tell who listens at endpoint " + endpoint +
                                               ": GetNamedPipeServerProcessId: " + win32::error_text(GetLastError()));
    }
    std::string why;
    const std::optional<win32::account_sid> listener = win32::user_of_process(pid, why);
    if (!listener) {
        fail_transport(server_unavailable, "cannot tell who listens at endpoint " + endpoint + " (process " +
                                               std::to_string(pid) + "): " + why);
    }
    // A configured account replaces the defaults: LocalSystem or this user is then refused unless
    // it is that very account.
    if (settings.service_sid) {
        if (*listener == *settings.service_sid) return;
        fail_transport(server_unavailable, "the process listening at endpoint " + endpoint + " runs as " +
                                               listener->text() + ", not as the service's account " +
                                               settings.service_sid->text() + " (ZV_RPC_SERVICE_SID)");
    }
    const win32::account_sid system = win32::account_sid::local_system();
    if (*listener == system) return;
    // This process's own account is looked up only when the listener is not LocalSystem, so a
    // failure of that lookup cannot refuse a LocalSystem service.
    const std::optional<win32::account_sid> self = win32::this_process_user(why);
    if (!self) fail_transport(server_unavailable, "cannot tell which account this process runs as: " + why);
    if (*listener == *self) return;
    fail_transport(server_unavailable, "the process listening at endpoint " + endpoint + " runs as " + listener->text() +
                                           ", neither as LocalSystem (" + system.text() + ") nor as this user (" +
                                           self->text() + "), so it is not trusted; set ZV_RPC_SERVICE_SID to the "
                                           "account of the service to trust it");
}

}  // namespace

std::optional<std::string> environment_setting(const char* name) {
    const std::wstring wide_name(name, name + std::strlen(name));
    std::wstring value;
    // The variable may change between asking its size and reading it: ask again then.
    for (DWORD size = 64;;) {
        value.resize(size);
        // When the buffer is too small the call returns the size needed including the terminator,
        // otherwise the length without it. A value of 100 characters returns 101 at size 64; the
        // second pass has size 101, gets 100 and keeps 100.
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
        if (length == 0) return std::nullopt;  // not set, or empty
        if (length < size) {
            value.resize(length);
            return win32::narrow(value);
        }
        size = length;
    }
}

transport_settings read_transport_settings() {
    transport_settings settings;
    if (const std::optional<std::string> prefix = environment_setting("ZV_RPC_PIPE_PREFIX")) {
        // A malformed setting fails here instead of being ignored, since going on with the default
        // could reach a different pipe.
        if (!is_pipe_prefix(*prefix)) {
            fail_transport(E_INVALIDARG, "ZV_RPC_PIPE_PREFIX may hold only letters, digits, '_', '-' and '.', not \"" +
                                             *prefix + "\"");
        }
        settings.pipe_prefix = widened(*prefix);
    }
    if (const std::optional<std::string> sid = environment_setting("ZV_RPC_SERVICE_SID")) {
        settings.service_sid = win32::account_sid::parse(*sid);
        if (!settings.service_sid) fail_transport(E_INVALIDARG, "ZV_RPC_SERVICE_SID is not a security identifier: " + *sid);
    }
    return settings;
}

connection_purpose purpose_of(const transport_settings& settings, std::string_view endpoint) {
    return {pipe_path(settings.pipe_prefix, widened(endpoint)), settings.service_sid};
}

// `until` bounds the wait; `timeout` serves only the error text. The path comes from `what` but
// the account check reads `settings`, so both must stem from the same settings.
endpoint_stream connect_checked(const transport_settings& settings, const connection_purpose& what,
                                std::string_view endpoint_name, std::chrono::milliseconds timeout, deadline until) {
    const std::string endpoint(endpoint_name);
    const std::string shown = ascii(what.path);  // prefix and endpoint are checked ASCII
    pipe_stream stream;
    DWORD error = 0;
    switch (pipe_stream::connect(std::wstring(what.path.begin(), what.path.end()), until, stream, error)) {
        case pipe_stream::connect_status::connected:
            break;
        case pipe_stream::connect_status::nobody_listens:
            fail_transport(server_unavailable, "no service is listening at endpoint " + endpoint + " (" + shown + ")");
        case pipe_stream::connect_status::timed_out:
            fail_transport(call_failed, "endpoint " + endpoint + " accepted no connection within " +
                                            std::to_string(timeout.count()) + " ms");
        case pipe_stream::connect_status::failed:
            // These codes mean that the name itself is wrong, so the caller gets an argument error
            // rather than server_unavailable.
            if (error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME || error == ERROR_FILENAME_EXCED_RANGE) {
                fail_transport(E_INVALIDARG, "pipe name not valid: " + shown + ": " + win32::error_text(error));
            }
            fail_transport(server_unavailable,
                           "cannot connect to endpoint " + endpoint + ": " + win32::error_text(error));
    }
    // Must come before the stream is returned: nothing has been sent yet, and on a mismatch the
    // local stream is destroyed without reaching the caller.
    check_server_account(settings, stream, endpoint);
    return stream;
}

// Windows has no fork: a new process inherits none of these connections (their handles are
// not inheritable).
void guard_against_fork(void (*)(), void (*)(), void (*)()) {}

}  // namespace zvrpc
