#include "security_descriptor.h"

#include <sddl.h>

#include <stdexcept>

#include "win32/account_sid.h"
#include "win32/error_text.h"
#include "win32/text.h"

namespace sysprops {

std::string own_user_sid() {
    std::string why;
    const std::optional<win32::account_sid> own = win32::this_process_user(why);
    if (!own) throw std::runtime_error("cannot read the service's own account: " + why);
    return own->text();
}

std::optional<std::string> canonical_sid(std::string_view text) {
    const std::optional<win32::account_sid> sid = win32::account_sid::parse(text);
    if (!sid) return std::nullopt;
    return sid->text();
}

security_descriptor::security_descriptor(const std::vector<grant>& grants) {
    DWORD acl_size = sizeof(ACL);
    for (const grant& g : grants) {
        PSID sid = nullptr;
        if (!::ConvertStringSidToSidW(win32::wide(g.sid).c_str(), &sid)) {
            throw std::runtime_error("not a SID: " + g.sid);
        }
        m_sids.emplace_back(sid);
        acl_size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
    }
    m_acl.resize((acl_size + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* acl = reinterpret_cast<ACL*>(m_acl.data());
    auto refused = [](const char* step) {
        return std::runtime_error(std::string("cannot ") + step + ": " + win32::last_error_text());
    };
    if (!::InitializeAcl(acl, static_cast<DWORD>(m_acl.size() * sizeof(DWORD)), ACL_REVISION))
        throw refused("make an ACL");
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
    // Built on the first call; if that throws, the next call tries again.
    static security_descriptor own({{own_user_sid(), FILE_ALL_ACCESS}});
    return own;
}

}  // namespace sysprops
