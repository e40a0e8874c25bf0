// Who is at the other end of a connected pipe.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace sysprops {

// The client's account as SID text: the token it connected with (impersonated for a moment),
// else the token of the process that opened the pipe. nullopt when neither can be read, e.g.
// for a client that connected anonymously and whose process the service may not open.
std::optional<std::string> client_user(HANDLE pipe);

}  // namespace sysprops
