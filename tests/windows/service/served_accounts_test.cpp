// Whom the service serves and what its pipe grants, for every account a service may run as:
// under Wine every process runs as one user, so a LocalSystem service is shown here.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "served_accounts.h"

namespace sysprops {

std::ostream& operator<<(std::ostream& out, const security_descriptor::grant& g) {
    return out << g.sid << ":0x" << std::hex << g.rights << std::dec;
}
bool operator==(const security_descriptor::grant& a, const security_descriptor::grant& b) {
    return a.sid == b.sid && a.rights == b.rights;
}

namespace {

constexpr ACCESS_MASK all = FILE_ALL_ACCESS;
constexpr ACCESS_MASK call = client_rights;
const std::string user = "S-1-5-21-1111111111-2222222222-3333333333-1001";
const std::string other = "S-1-5-21-1111111111-2222222222-3333333333-1002";

struct served_case {
    const char* name;
    std::string own;
    bool system_asked;
    std::vector<std::string> added;
    std::vector<security_descriptor::grant> expected;
};

TEST(ServedAccounts, ThePipeGrantsTheServedTheRightToCallAndTheServiceEverything) {
    // clang-format off
    const served_case cases[] = {
        {"LocalSystem: every authenticated user", "S-1-5-18", false, {},
         {{"S-1-5-18", all}, {"S-1-5-32-544", all}, {"S-1-5-11", call}}},
        {"LocalService", "S-1-5-19", false, {}, {{"S-1-5-19", all}, {"S-1-5-32-544", all}, {"S-1-5-11", call}}},
        {"a service SID", "S-1-5-80-1-2-3-4-5", false, {},
         {{"S-1-5-80-1-2-3-4-5", all}, {"S-1-5-32-544", all}, {"S-1-5-11", call}}},
        {"LocalSystem that serves interactive users too", "S-1-5-18", false, {"S-1-5-4"},
         {{"S-1-5-18", all}, {"S-1-5-32-544", all}, {"S-1-5-11", call}, {"S-1-5-4", call}}},
        {"LocalSystem asked to serve Administrators: no lesser entry", "S-1-5-18", false, {"S-1-5-32-544"},
         {{"S-1-5-18", all}, {"S-1-5-32-544", all}, {"S-1-5-11", call}}},
        {"a user's own service", user, false, {}, {{user, all}}},
        {"a user's own service that serves another", user, false, {other}, {{user, all}, {other, call}}},
        {"a user's own service asked to serve everyone", user, true, {},
         {{user, all}, {"S-1-5-32-544", all}, {"S-1-5-11", call}}},
        {"its own account added: named once", user, false, {user, other, other}, {{user, all}, {other, call}}},
    };
    // clang-format on
    for (const served_case& row : cases) {
        const served_accounts served = whom_to_serve(row.own, row.system_asked, row.added);
        EXPECT_EQ(served.allowed.front(), row.own) << row.name << ": the service always serves its own account";
        EXPECT_EQ(pipe_grants(served), row.expected) << row.name;
        for (const auto& g : pipe_grants(served)) {
            EXPECT_EQ(g.rights & FILE_CREATE_PIPE_INSTANCE, g.rights == all ? FILE_CREATE_PIPE_INSTANCE : 0u)
                << row.name << ": only the service's side may make an instance (" << g.sid << ")";
        }
    }
}

}  // namespace
}  // namespace sysprops
