#include "client_user.h"

#include <exception>

#include "win32/account_sid.h"
#include "win32/unique_handle.h"

namespace sysprops {
namespace {

std::optional<win32::account_sid> impersonated_user(HANDLE pipe, std::string& why) {
    if (!::ImpersonateNamedPipeClient(pipe)) return std::nullopt;
    std::optional<win32::account_sid> user;
    win32::unique_handle token;
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put())) {
        user = win32::user_of_token(token.get(), why);
    }
    // A thread of the service that went on as its client would act with the client's rights.
    if (!::RevertToSelf()) std::terminate();
    return user;
}

std::optional<win32::account_sid> process_user(HANDLE pipe, std::string& why) {
    ULONG pid = 0;
    if (!::GetNamedPipeClientProcessId(pipe, &pid)) return std::nullopt;
    return win32::user_of_process(pid, why);
}

}  // namespace

std::optional<std::string> client_user(HANDLE pipe) {
    std::string why;  // the caller tells only that the user is not known
    std::optional<win32::account_sid> user = impersonated_user(pipe, why);
    if (!user) user = process_user(pipe, why);
    if (!user) return std::nullopt;
    return user->text();
}

}  // namespace sysprops
