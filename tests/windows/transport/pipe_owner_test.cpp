// Whom the RPC client trusts to serve a pipe, decided by the pipe's owner: every owner a real
// system can give, including those that no process here can make (under Wine every object has
// one owner, and no test runs as LocalSystem).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "leak_check.h"
#include "pipe_owner.h"

namespace {

using win32::account_sid;

class PipeOwner : public test_support::LeakCheckedTest {};

account_sid sid(const char* text) { return account_sid::parse(text).value(); }

const char* const local_system = "S-1-5-18";
const char* const administrators = "S-1-5-32-544";
const char* const this_user = "S-1-5-21-1111111111-2222222222-3333333333-1001";
const char* const another_user = "S-1-5-21-1111111111-2222222222-3333333333-1002";
const char* const service_account = "S-1-5-80-1234567890-1234567890-1234567890-1234567890-1234567890";

struct owner_case {
    const char* name;
    std::vector<const char*> setting;  // ZV_RPC_SERVICE_SID's SIDs; none: the default
    std::optional<const char*> owner;  // none: the owner cannot be read
    bool accepted;
};

const owner_case owner_cases[] = {
    {"the system service's owner, LocalSystem", {}, local_system, true},
    {"a LocalSystem service started from an elevated process: Administrators", {}, administrators, true},
    {"a service of this user's own", {}, this_user, true},
    {"another user's process", {}, another_user, false},
    {"a service account the setting does not name", {}, service_account, false},
    {"an owner that cannot be read", {}, std::nullopt, false},
    {"the account the setting names", {service_account}, service_account, true},
    {"LocalSystem where the setting names another", {service_account}, local_system, false},
    {"this user where the setting names another", {service_account}, this_user, false},
    {"the second of a list", {local_system, service_account}, service_account, true},
    {"none of a list", {local_system, service_account}, another_user, false},
    {"an unreadable owner where the setting names it all", {local_system}, std::nullopt, false},
};

TEST_F(PipeOwner, IsTrustedOnlyWhenExpected) {
    for (const owner_case& row : owner_cases) {
        std::vector<account_sid> setting;
        for (const char* text : row.setting) setting.push_back(sid(text));
        const auto expected = zvrpc::expected_owners(setting, sid(this_user));
        const std::optional<account_sid> owner = row.owner ? std::optional(sid(*row.owner)) : std::nullopt;
        const std::optional<std::string> refusal =
            zvrpc::owner_refusal(owner, "GetSecurityInfo: Access is denied (error 5)", expected);
        EXPECT_EQ(!refusal, row.accepted) << row.name << ": " << refusal.value_or("accepted");
        if (!refusal) continue;
        // A refusal names what was found and every owner that would have been trusted.
        if (row.owner) {
            EXPECT_NE(refusal->find(std::string("owned by ") + *row.owner), std::string::npos)
                << row.name << ": " << *refusal;
        } else {
            EXPECT_NE(refusal->find("cannot be read (GetSecurityInfo: Access is denied (error 5))"), std::string::npos)
                << row.name << ": " << *refusal;
        }
        for (const auto& e : expected) {
            EXPECT_NE(refusal->find(e.sid.text() + " (" + e.label + ")"), std::string::npos)
                << row.name << ": " << *refusal;
        }
    }
}

TEST_F(PipeOwner, TheDefaultIsTheSystemsAccountsAndThisUser) {
    const auto expected = zvrpc::expected_owners({}, sid(this_user));
    EXPECT_EQ(zvrpc::text_of(expected), std::string(local_system) + " (LocalSystem), " + administrators +
                                            " (Administrators), " + this_user + " (this user)");
    // This user unknown: the system's accounts alone.
    EXPECT_EQ(zvrpc::text_of(zvrpc::expected_owners({}, std::nullopt)),
              std::string(local_system) + " (LocalSystem), " + administrators + " (Administrators)");
    // A setting replaces the default, this user too.
    EXPECT_EQ(zvrpc::text_of(zvrpc::expected_owners({sid(service_account)}, sid(this_user))),
              std::string(service_account) + " (ZV_RPC_SERVICE_SID)");
}

}  // namespace
