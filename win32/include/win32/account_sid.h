// An account's security identifier as a value: compared, copied and shown as text; the account
// that a token or a process runs as, and the owner of a kernel object.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

class account_sid {
public:
    // The SID that `text` names ("S-1-5-18", or an alias the system knows such as "SY");
    // nullopt when it names none.
    static std::optional<account_sid> parse(std::string_view text);
    static account_sid local_system();
    // A SID of the system's own (WinBuiltinAdministratorsSid, WinAuthenticatedUserSid, ...).
    static account_sid well_known(WELL_KNOWN_SID_TYPE type);
    // A copy of a valid SID that the system gave.
    static account_sid copy_of(PSID sid);

    // "S-1-5-..." as the system writes it.
    std::string text() const;

    // The SID for a system call that reads it; valid while this value lives.
    PSID get() const { return const_cast<unsigned char*>(m_bytes.data()); }

    friend bool operator==(const account_sid&, const account_sid&) = default;

private:
    std::vector<unsigned char> m_bytes;  // the SID as the system lays it out
};

// The user that `token` (opened with TOKEN_QUERY) names. On failure nullopt, and `why` names the
// call that failed and the system's reason.
std::optional<account_sid> user_of_token(HANDLE token, std::string& why);

// The same for the token of `process`.
std::optional<account_sid> user_of_process(HANDLE process, std::string& why);

// The same for the process with id `pid`, opened for as little as naming its user needs.
std::optional<account_sid> user_of_process(DWORD pid, std::string& why);

// The user this process runs as, asked once.
std::optional<account_sid> this_process_user(std::string& why);

// The owner of the kernel object behind `handle` (opened with READ_CONTROL), as its security
// descriptor names it. On failure nullopt, and `why` names the call and the system's reason.
std::optional<account_sid> owner_of_object(HANDLE handle, std::string& why);

}  // namespace win32
