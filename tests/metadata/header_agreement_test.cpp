// The ABI headers against the description that the .winmd files are written from. The names,
// types and identifiers are checked when the generated checks compile; here every member is
// called at the slot the description gives it, so that an order that differs fails.
#include <gtest/gtest.h>

#include "leak_check.h"
#include "published_api_checks.h"

namespace {

using HeaderAgreement = test_support::LeakCheckedTest;

TEST_F(HeaderAgreement, EveryMemberSitsAtTheSlotOfTheDescription) {
    for (const auto& probe : published_api::slot_probes) {
        EXPECT_EQ(probe.call(), static_cast<HRESULT>(probe.slot)) << probe.interface_name << "::" << probe.member;
    }
}

}  // namespace
