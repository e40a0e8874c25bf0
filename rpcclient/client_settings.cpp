#include "client_settings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "protocol/runtime_dir.h"
#include "rpc_failure.h"

namespace zvrpc {
namespace {

template <typename Number>
std::optional<Number> number_setting(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    Number value{};
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    if (error != std::errc{} || at != end) fail(E_INVALIDARG, std::string(name) + " is not a number: " + text);
    return value;
}

}  // namespace

client_settings read_client_settings() {
    client_settings settings;
    settings.runtime_dir = runtime_dir_from_environment();
    const auto timeout = number_setting<std::uint32_t>("ZV_RPC_TIMEOUT_MS");
    settings.call_timeout = timeout ? std::chrono::milliseconds(*timeout) : default_call_timeout;
    if (const auto uid = number_setting<std::uint32_t>("ZV_RPC_SERVICE_UID")) settings.service_uid = *uid;
    return settings;
}

}  // namespace zvrpc
