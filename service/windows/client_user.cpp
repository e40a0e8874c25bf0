#include "client_user.h"

#include <algorithm>
#include <exception>

#include "win32/unique_handle.h"

namespace sysprops {
namespace {

// The client's token, as one that CheckTokenMembership takes (an impersonation token).
win32::unique_handle impersonated_token(HANDLE pipe) {
    win32::unique_handle token;
    if (!::ImpersonateNamedPipeClient(pipe)) return token;
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put())) token.reset();
    // A thread of the service that went on as its client would act with the client's rights.
    if (!::RevertToSelf()) std::terminate();
    return token;
}

win32::unique_handle process_token(HANDLE pipe) {
    ULONG pid = 0;
    if (!::GetNamedPipeClientProcessId(pipe, &pid)) return {};
    const win32::unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    win32::unique_handle primary;
    if (!process || !::OpenProcessToken(process.get(), TOKEN_QUERY | TOKEN_DUPLICATE, primary.put())) return {};
    win32::unique_handle token;
    if (!::DuplicateTokenEx(primary.get(), TOKEN_QUERY, nullptr, SecurityIdentification, TokenImpersonation,
                            token.put())) {
        token.reset();
    }
    return token;
}

// The token's user, or a group of it that is enabled (deny-only groups count for nothing).
bool is_or_belongs_to(HANDLE token, const win32::account_sid& user, const win32::account_sid& sid) {
    if (user == sid) return true;  // Wine's CheckTokenMembership looks at the groups alone
    BOOL member = FALSE;
    return ::CheckTokenMembership(token, sid.get(), &member) && member;
}

}  // namespace

client_account identify_client(HANDLE pipe, const std::vector<win32::account_sid>& allowed,
                               const std::vector<win32::account_sid>& denied) {
    win32::unique_handle token = impersonated_token(pipe);
    if (!token) token = process_token(pipe);
    if (!token) return {};
    std::string why;  // the caller tells only that the user is not known
    const std::optional<win32::account_sid> user = win32::user_of_token(token.get(), why);
    if (!user) return {};
    auto in = [&](const win32::account_sid& sid) { return is_or_belongs_to(token.get(), *user, sid); };
    const bool allowed_one = std::any_of(allowed.begin(), allowed.end(), in);
    const bool denied_one = std::any_of(denied.begin(), denied.end(), in);
    return {user->text(), allowed_one && !denied_one};
}

}  // namespace sysprops
