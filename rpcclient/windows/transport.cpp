/*
 * Reads the client's settings from the environment, opens the pipe they lead to, and hands out the
 * stream only when an accepted account owns that pipe. Settings are read and validated first, and
 * a connection purpose is made from them. The connect step takes the path from the purpose but the
 * SIDs for the owner check from the settings, so both must stem from the same settings. Bad
 * settings and bad pipe names fail as invalid arguments.
 */
#include <algorithm>
#include <cstring>

#include "pipe_owner.h"
#include "wire/endpoint_name.h"
#include "win32/error_text.h"
#include "win32/text.h"
#include "transport.h"

namespace zvrpc {
namespace {

// Neither of these two converts an encoding: each unit is cast to the other width, which keeps the
// text only when it is ASCII.
std::string ascii(std::u16string_view text) { return std::string(text.begin(), text.end()); }
std::u16string widened(std::string_view ascii_text) { return std::u16string(ascii_text.begin(), ascii_text.end()); }

// Who serves the pipe, for a refusal's message only: a standard user may not open the token of a
// service's process, so this decides nothing.
std::string served_by(const pipe_stream& stream) {
    ULONG pid = 0;
    if (!stream.server_process_id(pid)) return "its server process is not known (" + win32::last_error_text() + ")";
    std::string why;
    const std::optional<win32::account_sid> user = win32::user_of_process(pid, why);
    const std::string process = "served by process " + std::to_string(pid);
    return user ? process + " as " + user->text() : process + ", whose account cannot be read (" + why + ")";
}

// Only a pipe that an expected account owns may be sent a command.
void check_pipe_owner(const transport_settings& settings, const pipe_stream& stream, const std::string& endpoint) {
    std::string why;
    const std::optional<win32::account_sid> owner = stream.owner(why);
    // Takes the reason when this user's account cannot be read. That is no failure here: the
    // default list then merely lacks "this user".
    std::string unused;
    const std::vector<expected_owner> expected =
        expected_owners(settings.service_sids, win32::this_process_user(unused));
    const std::optional<std::string> refusal = owner_refusal(owner, why, expected);
    if (!refusal) return;
    const std::string advice = settings.service_sids.empty()
                                   ? "; set ZV_RPC_SERVICE_SID to the account that owns the service's pipe to trust it"
                                   : "";
    fail_transport(server_unavailable, "the pipe of endpoint " + endpoint + " is not trusted: " + *refusal + "; " +
                                           served_by(stream) + advice);
}

// "S-1-5-18,S-1-5-21-...": one SID or more; nullopt when any part names none.
std::optional<std::vector<win32::account_sid>> sid_list(std::string_view text) {
    std::vector<win32::account_sid> sids;
    for (;;) {
        const std::size_t comma = text.find(',');
        // Without a comma, substr(0, npos) takes the whole rest, so the last part needs no case of
        // its own: "A,B" is parsed as "A", then "B".
        const std::optional<win32::account_sid> sid = win32::account_sid::parse(text.substr(0, comma));
        if (!sid) return std::nullopt;
        // A repeated SID is kept once, at its first place, so "A,B,A" and "A,B" give equal
        // connection purposes; "B,A" gives another, as the vectors compare in order.
        if (std::find(sids.begin(), sids.end(), *sid) == sids.end()) sids.push_back(*sid);
        if (comma == std::string_view::npos) return sids;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace

std::optional<std::string> environment_setting(const char* name) {
    const std::wstring wide_name(name, name + std::strlen(name));
    std::wstring value;
    // The variable may change between asking its size and reading it: ask again then.
    for (DWORD size = 64;;) {
        value.resize(size);
        // When the value fits, the call returns its length without the NUL; when it does not, the
        // size needed with the NUL. A value of 63 characters thus fits the first buffer of 64,
        // while one of 64 returns 65, which becomes the next size.
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
        if (length == 0) return std::nullopt;  // not set, or empty
        if (length < size) {
            value.resize(length);
            return win32::narrow(value);
        }
        size = length;
    }
}

void read_setting_texts(std::span<const char* const> names, std::string& texts) {
    texts.clear();
    const auto add = [&texts](const char* name) {
        // A text holds no NUL: after each, one ends it; an unset one is a NUL alone.
        if (const std::optional<std::string> text = environment_setting(name)) texts.append(1, '=').append(*text);
        texts.push_back('\0');
    };
    // The order is fixed and an unset setting keeps its place, so values cannot pass for one
    // another. With prefix "dev" and no SID the texts start with "=dev", NUL, NUL.
    add("ZV_RPC_PIPE_PREFIX");
    add("ZV_RPC_SERVICE_SID");
    for (const char* name : names) add(name);
}

transport_settings read_transport_settings() {
    transport_settings settings;
    if (const std::optional<std::string> prefix = environment_setting("ZV_RPC_PIPE_PREFIX")) {
        if (!is_pipe_prefix(*prefix)) {
            fail_transport(E_INVALIDARG, "ZV_RPC_PIPE_PREFIX may hold only letters, digits, '_', '-' and '.', not \"" +
                                             *prefix + "\"");
        }
        settings.pipe_prefix = widened(*prefix);
    }
    if (const std::optional<std::string> sids = environment_setting("ZV_RPC_SERVICE_SID")) {
        std::optional<std::vector<win32::account_sid>> parsed = sid_list(*sids);
        // A list that does not parse has to stop here: an empty `service_sids` means the default
        // owners, so a mistyped setting would otherwise quietly widen or change who is accepted.
        if (!parsed) {
            fail_transport(E_INVALIDARG,
                           "ZV_RPC_SERVICE_SID is not a security identifier or a comma-separated list "
                           "of them: " +
                               *sids);
        }
        settings.service_sids = std::move(*parsed);
    }
    return settings;
}

connection_purpose purpose_of(const transport_settings& settings, std::string_view endpoint) {
    // Keeps the SIDs as they were set, not the expanded default owners. The prefix needs no field
    // of its own, being part of the path.
    return {pipe_path(settings.pipe_prefix, widened(endpoint)), settings.service_sids};
}

endpoint_stream connect_checked(const transport_settings& settings, const connection_purpose& what,
                                std::string_view endpoint_name, std::chrono::milliseconds timeout, deadline until) {
    const std::string endpoint(endpoint_name);
    const std::string shown = ascii(what.path);  // prefix and endpoint are checked ASCII
    pipe_stream stream;
    DWORD error = 0;
    // The wait is bounded by `until`; `timeout` only supplies the number in the message.
    switch (pipe_stream::connect(std::wstring(what.path.begin(), what.path.end()), until, stream, error)) {
        case pipe_stream::connect_status::connected: break;
        case pipe_stream::connect_status::nobody_listens:
            fail_transport(server_unavailable, "no service is listening at endpoint " + endpoint + " (" + shown + ")");
        case pipe_stream::connect_status::timed_out:
            fail_transport(call_failed, "endpoint " + endpoint + " accepted no connection within " +
                                            std::to_string(timeout.count()) + " ms");
        case pipe_stream::connect_status::failed:
            // These codes concern the name itself, so the caller's input is reported rather than
            // an absent service.
            if (error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME || error == ERROR_FILENAME_EXCED_RANGE) {
                fail_transport(E_INVALIDARG, "pipe name not valid: " + shown + ": " + win32::error_text(error));
            }
            fail_transport(server_unavailable,
                           "cannot connect to endpoint " + endpoint + ": " + win32::error_text(error));
    }
    // Has to come before the return, since the caller may send a command as soon as it holds the
    // stream.
    check_pipe_owner(settings, stream, endpoint);
    return stream;
}

// Windows has no fork: a new process inherits none of these connections (their handles are
// not inheritable).
void guard_against_fork(void (*)(), void (*)(), void (*)()) {}

}  // namespace zvrpc
