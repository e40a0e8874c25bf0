#include "client_settings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "protocol/runtime_dir.h"
#include "rpc_failure.h"

namespace zvrpc {
namespace {

const char* setting(const char* name) {
    const char* text = std::getenv(name);
    return text && *text ? text : nullptr;
}

std::optional<std::uint32_t> uid_setting() {
    const char* text = setting("ZV_RPC_SERVICE_UID");
    if (!text) return std::nullopt;
    std::uint32_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    if (error != std::errc{} || at != end) comkit::throw_failure(E_INVALIDARG, std::string("ZV_RPC_SERVICE_UID is not a user id: ") + text);
    return value;
}

std::chrono::milliseconds timeout_setting() {
    const char* text = setting("ZV_RPC_TIMEOUT_MS");
    if (!text) return default_call_timeout;
    std::uint64_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    if (error != std::errc{} || at != end || value < static_cast<std::uint64_t>(min_call_timeout.count()) ||
        value > static_cast<std::uint64_t>(max_call_timeout.count())) {
        comkit::throw_failure(E_INVALIDARG, "ZV_RPC_TIMEOUT_MS must be a whole number of milliseconds from " +
                               std::to_string(min_call_timeout.count()) + " to " +
                               std::to_string(max_call_timeout.count()) + ", not \"" + text + "\"");
    }
    return std::chrono::milliseconds(value);
}

}  // namespace

client_settings read_client_settings() {
    client_settings settings;
    settings.runtime_dir = runtime_dir_from_environment();
    settings.call_timeout = timeout_setting();
    settings.service_uid = uid_setting();
    return settings;
}

}  // namespace zvrpc
