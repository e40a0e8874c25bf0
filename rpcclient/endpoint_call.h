// One command to the service behind an endpoint: connect, check who listens, send, await the
// answer. One connection per call; nothing is kept afterwards and nothing is retried.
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
command_answer call_endpoint(std::u16string_view endpoint, std::u16string_view service, std::uint32_t command_id,
                             std::u16string_view request);

}  // namespace zvrpc
