// Who may serve the service's pipe, decided by the pipe object's owner as the client's handle
// shows it. The owner of a new object is its creator's default owner, which a standard user can
// make neither LocalSystem nor Administrators, so the decision needs no look at the server's
// process (whose token an ordinary application may not open).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win32/account_sid.h"

namespace zvrpc {

struct expected_owner {
    win32::account_sid sid;
    std::string label;  // how the refusal names it: "LocalSystem", "this user", "ZV_RPC_SERVICE_SID"
};

// The owners the client accepts: those of the setting (ZV_RPC_SERVICE_SID), else LocalSystem and
// Administrators (a system service, started by the service control manager or from an elevated
// process) and `self`, the caller's own account (a service of this user's), when it is known.
std::vector<expected_owner> expected_owners(const std::vector<win32::account_sid>& setting,
                                            const std::optional<win32::account_sid>& self);

// "S-1-5-18 (LocalSystem), S-1-5-32-544 (Administrators)".
std::string text_of(const std::vector<expected_owner>& expected);

// Nullopt when `owner` is one of `expected`; else why not, naming the owner found (or why none
// could be read: `unreadable`) and the owners expected.
std::optional<std::string> owner_refusal(const std::optional<win32::account_sid>& owner, const std::string& unreadable,
                                         const std::vector<expected_owner>& expected);

}  // namespace zvrpc
