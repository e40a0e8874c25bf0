// Who is at the other end of a connected pipe, and whether the service serves it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "win32/account_sid.h"

namespace sysprops {

struct client_account {
    std::optional<std::string> user;  // SID text; nullopt when no token of the client can be read
    bool allowed = false;
};

// The client's account from the token it connected with (impersonated for a moment), else from
// the token of the process that opened the pipe; allowed when that token is, or belongs to, one
// of `allowed` and to none of `denied`. Neither token read (a client that connected anonymously
// and whose process the service may not open): not allowed.
client_account identify_client(HANDLE pipe, const std::vector<win32::account_sid>& allowed,
                               const std::vector<win32::account_sid>& denied);

}  // namespace sysprops
