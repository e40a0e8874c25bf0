#include "win32/account_sid.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdint>
#include <memory>

#include "win32/error_text.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace win32 {
namespace {

struct local_free {
    void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};

}  // namespace

std::optional<account_sid> account_sid::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::wstring units;
    for (const char c : text) {
        // Every SID text and alias is ASCII; anything else names no SID (and no NUL may end it early).
        if (c <= 0 || c > 0x7E) return std::nullopt;
        units += static_cast<wchar_t>(c);
    }
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(units.c_str(), &sid)) return std::nullopt;
    const std::unique_ptr<void, local_free> owned(sid);
    return copy_of(sid);
}

account_sid account_sid::local_system() { return well_known(WinLocalSystemSid); }

account_sid account_sid::well_known(WELL_KNOWN_SID_TYPE type) {
    unsigned char buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buffer;
    // Cannot fail with room for any SID, for a type that needs no domain.
    if (!::CreateWellKnownSid(type, nullptr, buffer, &size)) return account_sid{};
    return copy_of(buffer);
}

account_sid account_sid::copy_of(PSID sid) {
    account_sid copy;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    copy.m_bytes.assign(bytes, bytes + ::GetLengthSid(sid));
    return copy;
}

std::string account_sid::text() const {
    wchar_t* text = nullptr;
    if (m_bytes.empty() || !::ConvertSidToStringSidW(const_cast<unsigned char*>(m_bytes.data()), &text)) {
        return "(a SID that cannot be written)";
    }
    const std::unique_ptr<void, local_free> owned(text);
    return narrow(text);
}

std::optional<account_sid> user_of_token(HANDLE token, std::string& why) {
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) {
        why = "GetTokenInformation: " + last_error_text();
        return std::nullopt;
    }
    // TOKEN_USER holds a pointer: storage aligned for one.
    std::vector<std::uint64_t> buffer((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        why = "GetTokenInformation: " + last_error_text();
        return std::nullopt;
    }
    return account_sid::copy_of(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid);
}

std::optional<account_sid> user_of_process(HANDLE process, std::string& why) {
    unique_handle token;
    if (!::OpenProcessToken(process, TOKEN_QUERY, token.put())) {
        why = "OpenProcessToken: " + last_error_text();
        return std::nullopt;
    }
    return user_of_token(token.get(), why);
}

std::optional<account_sid> user_of_process(DWORD pid, std::string& why) {
    const unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) {
        why = "OpenProcess: " + last_error_text();
        return std::nullopt;
    }
    return user_of_process(process.get(), why);
}

std::optional<account_sid> this_process_user(std::string& why) {
    struct answer {
        std::optional<account_sid> user;
        std::string why;
    };
    static const answer self = [] {
        answer a;
        a.user = user_of_process(::GetCurrentProcess(), a.why);
        return a;
    }();
    if (!self.user) why = self.why;
    return self.user;
}

std::optional<account_sid> owner_of_object(HANDLE handle, std::string& why) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = ::GetSecurityInfo(handle, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                          nullptr, nullptr, &descriptor);
    const std::unique_ptr<void, local_free> owned(descriptor);  // `owner` points into it
    if (error != ERROR_SUCCESS) {
        why = "GetSecurityInfo: " + error_text(error);
        return std::nullopt;
    }
    if (!owner || !::IsValidSid(owner)) {
        why = "GetSecurityInfo: the object's security descriptor names no owner";
        return std::nullopt;
    }
    return account_sid::copy_of(owner);
}

}  // namespace win32
