// The check of what a failure left in the thread's error information, in a test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text_of.h"
#include "thread_error.h"

namespace test_support {

// Where the platform records no error information, checks of it are skipped, and the test
// records why; false then.
inline bool error_information_checkable() {
    if (platform_records_errors()) return true;
    testing::Test::RecordProperty(
        "skipped_error_checks", "the platform records no error information: GetRestrictedErrorInfo answers E_NOTIMPL");
    return false;
}

// Expects that a failure left `message` under `code`.
inline void expect_error(const thread_error& error, std::u16string_view message, HRESULT code) {
    if (!error_information_checkable()) return;
    EXPECT_EQ(error.message, message) << printable(error.message);
    EXPECT_EQ(error.code, code) << hex(error.code);
}

// Expects that a failure left its code, and (with_message) some message, for the caller.
inline void expect_error_code(const thread_error& error, HRESULT code, const std::string& context,
                              bool with_message = false) {
    if (!error_information_checkable()) return;
    EXPECT_EQ(error.code, code) << context << ": error information " << hex(error.code);
    if (with_message) {
        EXPECT_FALSE(error.message.empty()) << context << ": message";
    }
}

}  // namespace test_support
