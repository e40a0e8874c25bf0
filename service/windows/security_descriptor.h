// Accounts as the system names them (SIDs, kept as their text "S-1-5-..."), and the security
// descriptors that admit only the accounts named.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sysprops {

// The account this process runs as. Throws std::runtime_error when the system does not say.
std::string own_user_sid();

// The canonical text of a SID written as text; nullopt when it names none.
std::optional<std::string> canonical_sid(std::string_view text);

// A descriptor whose DACL (protected from inheritance) grants each account its rights and
// nobody anything else. Not movable: the attributes point into it.
class security_descriptor {
public:
    struct grant {
        std::string sid;
        ACCESS_MASK rights;
    };
    // Throws std::runtime_error for a SID that is none, or when the system refuses.
    explicit security_descriptor(const std::vector<grant>& grants);
    security_descriptor(const security_descriptor&) = delete;
    security_descriptor& operator=(const security_descriptor&) = delete;

    SECURITY_ATTRIBUTES* attributes() { return &m_attributes; }

private:
    struct local_free {
        void operator()(void* p) const { ::LocalFree(p); }
    };
    std::vector<std::unique_ptr<void, local_free>> m_sids;
    std::vector<DWORD> m_acl;  // DWORD-aligned, as an ACL must be
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
};

// Only the service's own account: for the files it makes.
security_descriptor& own_files_security();

}  // namespace sysprops
