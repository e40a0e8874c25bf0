// The owner that the objects this process makes get: the account a client of a service run by
// this user must expect to own the service's pipe (this user on Windows, Administrators when
// elevated; under Wine one SID for every object, which is no process's user).
#pragma once

#include <windows.h>

#include <string>

namespace test_support {

// A security descriptor that grants this process's user everything: what a pipe of a test is
// made with, so that it has an owner under Wine too. Throws std::runtime_error when it cannot.
class test_security {
public:
    test_security();
    ~test_security();
    test_security(const test_security&) = delete;
    test_security& operator=(const test_security&) = delete;
    SECURITY_ATTRIBUTES* attributes() { return &m_attributes; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

// SID text; throws std::runtime_error when the system does not say.
std::string owner_of_new_objects();

}  // namespace test_support
