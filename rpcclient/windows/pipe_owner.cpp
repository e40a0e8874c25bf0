/*
 * Decides whether the account that owns a pipe is one the client accepts, and words the refusal
 * when it is not. The list of accepted accounts is built first, then the owner read from the pipe
 * is compared with it by SID alone; the labels serve only the message. An owner that could not be
 * read is refused.
 */
#include "pipe_owner.h"

#include <algorithm>

namespace zvrpc {

std::vector<expected_owner> expected_owners(const std::vector<win32::account_sid>& setting,
                                            const std::optional<win32::account_sid>& self) {
    std::vector<expected_owner> expected;
    // A setting replaces the defaults instead of adding to them: with one SID set, LocalSystem and
    // this user are refused unless that SID names them.
    if (!setting.empty()) {
        for (const win32::account_sid& sid : setting) expected.push_back({sid, "ZV_RPC_SERVICE_SID"});
        return expected;
    }
    expected.push_back({win32::account_sid::local_system(), "LocalSystem"});
    expected.push_back({win32::account_sid::well_known(WinBuiltinAdministratorsSid), "Administrators"});
    if (self) expected.push_back({*self, "this user"});
    return expected;
}

std::string text_of(const std::vector<expected_owner>& expected) {
    std::string text;
    for (const expected_owner& owner : expected) {
        if (!text.empty()) text += ", ";
        text += owner.sid.text() + " (" + owner.label + ")";
    }
    return text.empty() ? "none" : text;
}

std::optional<std::string> owner_refusal(const std::optional<win32::account_sid>& owner, const std::string& unreadable,
                                         const std::vector<expected_owner>& expected) {
    if (!owner) return "its owner cannot be read (" + unreadable + "); expected " + text_of(expected);
    const bool known =
        std::any_of(expected.begin(), expected.end(), [&](const expected_owner& e) { return e.sid == *owner; });
    if (known) return std::nullopt;
    return "it is owned by " + owner->text() + ", not by an expected owner: " + text_of(expected);
}

}  // namespace zvrpc
