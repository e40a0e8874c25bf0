// One command to the service behind an endpoint: send, await the answer. A connection is kept
// open for the next call (connection_pool.h); a new one is checked (who listens) once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zvrpc {

struct command_answer {
    std::int32_t result_code = 0;
    std::u16string response;
};

// Fails (zvrpc::fail) with E_INVALIDARG for an endpoint name that is no plain file name,
// server_unavailable when nobody (or somebody unexpected) listens, and call_failed when the
// connection is lost, the answer is malformed or does not come in time.
//
// A command is sent at most once. A kept connection that turns out closed before any byte of
// the command left (the service ended it, or restarted) is replaced once by a new one; once a
// byte has left, the command may have reached the service, and a lost connection fails the call.
command_answer call_endpoint(std::u16string_view endpoint, std::u16string_view service, std::uint32_t command_id,
                             std::u16string_view request);

}  // namespace zvrpc
