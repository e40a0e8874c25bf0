#include "client_settings.h"

#include <charconv>
#include <string>

#include "rpc_failure.h"
#include "transport.h"

namespace zvrpc {
namespace {

std::chrono::milliseconds timeout_setting() {
    const std::optional<std::string> text = environment_setting("ZV_RPC_TIMEOUT_MS");
    if (!text) return default_call_timeout;
    std::uint64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [at, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc{} || at != end || value < static_cast<std::uint64_t>(min_call_timeout.count()) ||
        value > static_cast<std::uint64_t>(max_call_timeout.count())) {
        comkit::throw_failure(E_INVALIDARG, "ZV_RPC_TIMEOUT_MS must be a whole number of milliseconds from " +
                                                std::to_string(min_call_timeout.count()) + " to " +
                                                std::to_string(max_call_timeout.count()) + ", not \"" + *text + "\"");
    }
    return std::chrono::milliseconds(value);
}

}  // namespace

client_settings read_client_settings() {
    client_settings settings;
    settings.call_timeout = timeout_setting();
    settings.transport = raising_transport_failures(read_transport_settings);
    return settings;
}

}  // namespace zvrpc
