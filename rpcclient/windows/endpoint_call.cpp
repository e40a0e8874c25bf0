// The client's transport on Windows, until it has one of its own: every call fails as a call to
// a service that is not there, with a message that says why.
#include "endpoint_call.h"

#include "rpc_failure.h"

namespace zvrpc {

command_answer call_endpoint(std::u16string_view, std::u16string_view, std::uint32_t, std::u16string_view) {
    comkit::throw_failure(server_unavailable,
                          std::string_view("the RPC client has no transport to the service on Windows yet"));
}

}  // namespace zvrpc
