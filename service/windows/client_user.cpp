#include "client_user.h"

#include <exception>

#include "security_descriptor.h"
#include "unique_handle.h"

namespace sysprops {
namespace {

std::optional<std::string> impersonated_user(HANDLE pipe) {
    if (!::ImpersonateNamedPipeClient(pipe)) return std::nullopt;
    std::optional<std::string> user;
    HANDLE raw = nullptr;
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &raw)) {
        const unique_handle token(raw);
        user = token_user(token.get());
    }
    // A thread of the service that went on as its client would act with the client's rights.
    if (!::RevertToSelf()) std::terminate();
    return user;
}

std::optional<std::string> process_user(HANDLE pipe) {
    ULONG pid = 0;
    if (!::GetNamedPipeClientProcessId(pipe, &pid)) return std::nullopt;
    const unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return std::nullopt;
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(process.get(), TOKEN_QUERY, &raw)) return std::nullopt;
    const unique_handle token(raw);
    return token_user(token.get());
}

}  // namespace

std::optional<std::string> client_user(HANDLE pipe) {
    if (auto user = impersonated_user(pipe)) return user;
    return process_user(pipe);
}

}  // namespace sysprops
