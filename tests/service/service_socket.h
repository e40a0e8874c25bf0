// The service's socket from outside: one command over a connection of its own, and a listening
// socket as systemd makes one for socket activation. Every wait is bounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "wire/frame.h"
#include "wire/unix/unique_fd.h"

namespace service_test {

// One command over a new connection to the socket at `path`; nullopt when nobody answers.
std::optional<zvrpc::response_frame> call(const std::string& path, std::uint32_t command_id,
                                          std::u16string_view request = u"{}");

// A listening Unix socket at `path`, as systemd makes one for a socket unit.
zvrpc::unique_fd listening_socket(const std::string& path);

}  // namespace service_test
