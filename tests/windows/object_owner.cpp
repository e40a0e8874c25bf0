#include "object_owner.h"

#include <windows.h>

#include <sddl.h>

#include <stdexcept>

#include "win32/account_sid.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace test_support {

test_security::test_security() {
    std::string why;
    const auto self = win32::this_process_user(why);
    if (!self) throw std::runtime_error("cannot read this process's user: " + why);
    const std::wstring sddl = L"D:P(A;;GA;;;" + win32::wide(self->text()) + L")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &m_descriptor, nullptr)) {
        throw std::runtime_error("cannot make a security descriptor: error " + std::to_string(GetLastError()));
    }
    m_attributes = {sizeof m_attributes, m_descriptor, FALSE};
}

test_security::~test_security() { LocalFree(m_descriptor); }

std::string owner_of_new_objects() {
    static const std::string owner = [] {
        // A pipe with a security descriptor of its own, as the service makes one (Wine gives an
        // object made without one no owner at all); its name is this process's alone.
        const std::wstring name = L"\\\\.\\pipe\\zv-owner-probe-" + std::to_wstring(GetCurrentProcessId());
        test_security security;
        const win32::unique_handle pipe(
            CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                             PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 0, 0, security.attributes()));
        if (!pipe)
            throw std::runtime_error("cannot make a pipe to read its owner: error " + std::to_string(GetLastError()));
        std::string why;
        const auto sid = win32::owner_of_object(pipe.get(), why);
        if (!sid) throw std::runtime_error("cannot read a new pipe's owner: " + why);
        return sid->text();
    }();
    return owner;
}

}  // namespace test_support
