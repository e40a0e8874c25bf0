#include "security_descriptor.h"

#include <sddl.h>

#include <stdexcept>

#include "system_text.h"
#include "unique_handle.h"

namespace sysprops {
namespace {

std::optional<std::string> sid_text(PSID sid) {
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return std::nullopt;
    std::string result = narrow(text);
    ::LocalFree(text);
    return result;
}

}  // namespace

std::optional<std::string> token_user(HANDLE token) {
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return std::nullopt;
    std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return std::nullopt;
    return sid_text(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

std::string own_user_sid() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        throw std::runtime_error("cannot read the service's own account: " + last_error_text());
    }
    const unique_handle token(raw);
    const std::optional<std::string> sid = token_user(token.get());
    if (!sid) throw std::runtime_error("cannot read the service's own account: " + last_error_text());
    return *sid;
}

std::optional<std::string> canonical_sid(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::wstring units;
    try {
        units = wide(text);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(units.c_str(), &sid)) return std::nullopt;
    std::optional<std::string> canonical = sid_text(sid);
    ::LocalFree(sid);
    return canonical;
}

security_descriptor::security_descriptor(const std::vector<grant>& grants) {
    DWORD acl_size = sizeof(ACL);
    for (const grant& g : grants) {
        PSID sid = nullptr;
        if (!::ConvertStringSidToSidW(wide(g.sid).c_str(), &sid)) throw std::runtime_error("not a SID: " + g.sid);
        m_sids.emplace_back(sid);
        acl_size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
    }
    m_acl.resize((acl_size + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* acl = reinterpret_cast<ACL*>(m_acl.data());
    auto refused = [](const char* step) { return std::runtime_error(std::string("cannot ") + step + ": " + last_error_text()); };
    if (!::InitializeAcl(acl, static_cast<DWORD>(m_acl.size() * sizeof(DWORD)), ACL_REVISION)) throw refused("make an ACL");
    for (std::size_t i = 0; i < grants.size(); ++i) {
        if (!::AddAccessAllowedAce(acl, ACL_REVISION, grants[i].rights, m_sids[i].get())) throw refused("grant access");
    }
    if (!::InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        throw refused("make a security descriptor");
    }
    m_attributes.nLength = sizeof m_attributes;
    m_attributes.lpSecurityDescriptor = &m_descriptor;
    m_attributes.bInheritHandle = FALSE;
}

security_descriptor& own_files_security() {
    static security_descriptor own({{own_user_sid(), FILE_ALL_ACCESS}});
    return own;
}

}  // namespace sysprops
