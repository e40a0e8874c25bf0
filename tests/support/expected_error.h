// The check of what a failure left in the thread's error information, in a test.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "text_of.h"
#include "thread_error.h"

namespace test_support {

// Expects that a failure left `message` under `code`. Where the platform records no error
// information, the check is skipped, and the test records why.
inline void expect_error(const thread_error& error, std::u16string_view message, HRESULT code) {
    if (!platform_records_errors()) {
        testing::Test::RecordProperty("skipped_error_checks",
                                      "the platform records no error information: GetRestrictedErrorInfo answers E_NOTIMPL");
        return;
    }
    EXPECT_EQ(error.message, message) << printable(error.message);
    EXPECT_EQ(error.code, code) << hex(error.code);
}

}  // namespace test_support
