// Whom the service serves on Windows, and what its pipe's DACL grants each account.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "security_descriptor.h"

namespace sysprops {

// Authenticated Users (every local user's applications, whom a system service serves) and
// Administrators (full access to a system service's pipe).
inline constexpr const char* authenticated_users_sid = "S-1-5-11";
inline constexpr const char* administrators_sid = "S-1-5-32-544";

// What a served account may do with the pipe: read, and write its commands (what the RPC client
// opens it for), but not make instances of its own (FILE_CREATE_PIPE_INSTANCE, the same bit as
// FILE_APPEND_DATA, which FILE_GENERIC_WRITE holds), so that no one served can serve the name in
// the service's place.
inline constexpr ACCESS_MASK client_rights = FILE_GENERIC_READ | FILE_WRITE_DATA;

// Whether `sid` is an account that services run as: LocalSystem, LocalService, NetworkService or
// a service's own SID (S-1-5-80-...).
bool is_service_account(std::string_view sid);

// Adds `sid` (canonical text) to `sids` unless it is there: each account is named once.
void add_once(std::vector<std::string>& sids, const std::string& sid);

struct served_accounts {
    bool system = false;
    std::vector<std::string> allowed;  // the service's own account first
};

// From the service's own account, --system and the --allow-sid accounts: a system service (asked
// for, or run as a service account) serves Authenticated Users; every one serves its own account
// and those added.
served_accounts whom_to_serve(const std::string& own, bool system_asked, const std::vector<std::string>& added);

// Full access for the service's own account (and Administrators for a system service), the
// right to call for every other account served.
std::vector<security_descriptor::grant> pipe_grants(const served_accounts& served);

}  // namespace sysprops
