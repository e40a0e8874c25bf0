/*
 * Turns one finished call into expectations, so that blocking calls and twins are held to the same
 * rules. A twin's operation is checked first, then the result both ways share; a success ends with
 * its answer, and a failure goes on to its message and code in the thread's error information.
 */
#include "expect_outcome.h"

#include <gtest/gtest.h>

#include "expected_error.h"

namespace e2e {

void expect_outcome(const call_result& got, way w, HRESULT hr, std::string_view answer, std::u16string_view message,
                    const std::string& row) {
    const std::string at = row + " (" + name_of(w) + ")";
    if (w == way::twin) {
        EXPECT_EQ(hex(got.twin_returned), hex(S_OK)) << at << ": a twin returns its operation even when the body fails";
        EXPECT_EQ(got.status, SUCCEEDED(hr) ? AsyncStatus::Completed : AsyncStatus::Error) << at << ": Status";
        EXPECT_EQ(hex(got.error_code), hex(SUCCEEDED(hr) ? S_OK : hr)) << at << ": ErrorCode";
    }
    EXPECT_EQ(hex(got.hr), hex(hr)) << at << ", message: " << printable(got.message);
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(got.answer, answer) << at;
        return;
    }
    if (!test_support::error_information_checkable()) return;
    // An empty message leaves the wording open but still demands some text.
    if (message.empty()) {
        EXPECT_FALSE(got.message.empty()) << at << ": the failure reaches the caller with a message";
    } else {
        EXPECT_EQ(printable(got.message), printable(message)) << at << ": the failure's message";
    }
    EXPECT_EQ(hex(got.message_code), hex(hr)) << at << ": the thread's error information names the same failure";
}

}  // namespace e2e
