// One request as every transport hands it over: the caller's check, the faults, the journal
// line and the log line, decided in one place (command_handling.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "command_handling.h"
#include "leak_check.h"
#include "logging/log.h"
#include "result_codes.h"
#include "service_fixture.h"

namespace service_test {
namespace {

using sysprops::command_step;
using sysprops::fault;
namespace result_code = sysprops::result_code;

struct Request {
    const char* name;
    bool allowed;
    std::uint32_t command_id;
    std::optional<fault> injected;  // set for the command id `fault_on`
    std::uint32_t fault_on;
    command_step::kind expected;
    std::int32_t code;             // for the kinds that answer
    std::u16string_view response;  // a part of the answer's text; empty: no text at all
    int journaled;                 // not, batched or written_at_once
    const char* log_line;          // what the debug log says at once ("" for none)
};

constexpr int batched = 1, written_at_once = 2;

// clang-format off
const Request kRequests[] = {
    {"refused user", false, 22, std::nullopt, 0, command_step::kind::answer_then_close,
     result_code::client_impersonation_failed, {}, 0, "command 22 from uid 4242: result 0x20000005 in "},
    {"refused user, whatever the fault", false, 22, fault{fault::kind::drop}, 22, command_step::kind::answer_then_close,
     result_code::client_impersonation_failed, {}, 0, "command 22 from uid 4242: result 0x20000005 in "},
    {"answered from the profile", true, 22, std::nullopt, 0, command_step::kind::answer, result_code::success,
     u"\"getVersion\"", batched, "command 22 from uid 4242: result 0x00000000 in "},
    {"unknown command", true, 99, std::nullopt, 0, command_step::kind::answer, result_code::function_not_found, {},
     batched, "command 99 from uid 4242: result 0x20000001 in "},
    {"code fault", true, 22, fault{fault::kind::code, 0x20000003}, 22, command_step::kind::answer, 0x20000003, {},
     batched, "command 22 from uid 4242: result 0x20000003 in "},
    {"negative code fault", true, 22, fault{fault::kind::code, -5}, 22, command_step::kind::answer, -5, {}, batched,
     "command 22 from uid 4242: result 0xFFFFFFFB in "},
    {"malformed fault", true, 22, fault{fault::kind::malformed}, 22, command_step::kind::answer, result_code::success,
     sysprops::malformed_answer, batched, "command 22 from uid 4242: result 0x00000000 in "},
    {"drop fault", true, 22, fault{fault::kind::drop}, 22, command_step::kind::close, 0, {}, batched, ""},
    {"delay fault", true, 22, fault{fault::kind::delay, 0, std::chrono::milliseconds(250)}, 22,
     command_step::kind::delay, 0, {}, written_at_once, ""},
    {"a change (of a request it then refuses)", true, 13, std::nullopt, 0, command_step::kind::answer,
     result_code::failed_to_parse_json, {}, written_at_once, "command 13 from uid 4242: result 0x20000003 in "},
    {"fault of another command", true, 22, fault{fault::kind::drop}, 21, command_step::kind::answer,
     result_code::success, u"\"getVersion\"", batched, "command 22 from uid 4242: result 0x00000000 in "},
};
// clang-format on

class CommandHandling : public test_support::LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        char root[] = "/tmp/zv-commands-XXXXXX";
        // mkdtemp replaces the X characters in place, so root has to be a writable array and holds
        // the folder's real name only after the call.
        if (!::mkdtemp(root)) throw std::runtime_error("mkdtemp failed");
        m_root = root;
        // Each test works on a copy, so nothing written to the profile reaches the sample file
        // that other tests start from.
        std::filesystem::copy_file(binary_folder() + "/profiles/sample-device.json", m_root + "/device.json");
        // The command lines that the tests look for are debug output. The threshold is not tied to
        // this fixture, so TearDown sets it to info for whatever runs next.
        sysprops::log::set_threshold(sysprops::log::level::debug);
    }
    void TearDown() override {
        sysprops::log::set_threshold(sysprops::log::level::info);
        std::error_code ignored;
        // This overload reports a failed removal through the error code instead of throwing, so
        // the base TearDown still runs.
        std::filesystem::remove_all(m_root, ignored);
        LeakCheckedTest::TearDown();
    }

    // Builds a request in which only the command id varies. The last field, u"{}", is the part
    // that comes back in the journal line after the id.
    static zvrpc::request_frame request(std::uint32_t command_id) {
        return {command_id, u"ZVSysInfoRpcEndpoint", std::u16string(sysprops::service_name), u"{}"};
    }

    std::string m_root;
};

TEST_F(CommandHandling, EachRequestTakesItsOneWay) {
    for (const Request& row : kRequests) {
        sysprops::service_options options;
        options.profile = m_root + "/device.json";
        if (row.injected) options.faults[row.fault_on] = *row.injected;
        sysprops::device_profile profile(options.profile);
        sysprops::journal journal(m_root + "/journal");
        const sysprops::command_handling commands(options, profile, journal);

        std::string batch;
        testing::internal::CaptureStderr();
        const command_step step = commands.take({row.allowed, "uid 4242"}, zvrpc::view_of(request(row.command_id)),
                                                batch, sysprops::steady::now());
        const std::string log = testing::internal::GetCapturedStderr();

        EXPECT_EQ(step.what, row.expected) << row.name;
        if (row.expected == command_step::kind::answer || row.expected == command_step::kind::answer_then_close) {
            EXPECT_EQ(step.result.code, row.code) << row.name;
            if (row.response.empty()) {
                EXPECT_TRUE(step.result.response.empty()) << row.name;
            } else {
                EXPECT_NE(step.result.response.find(row.response), std::u16string::npos) << row.name;
            }
        }
        if (row.expected == command_step::kind::delay) {
            EXPECT_EQ(step.delay, row.injected->delay) << row.name;
        }
        const std::string line = std::to_string(row.command_id) + " {}\n";
        EXPECT_EQ(batch, row.journaled == batched ? line : "") << row.name;
        EXPECT_EQ(step.awaits_batch, row.journaled == batched && row.expected == command_step::kind::answer)
            << row.name;
        EXPECT_EQ(read_file(m_root + "/journal"), row.journaled == written_at_once ? line : "")
            << row.name << ": only a change or a held answer has its line written before it runs";
        if (*row.log_line) {
            EXPECT_NE(log.find(row.log_line), std::string::npos) << row.name << ": " << log;
        } else {
            EXPECT_EQ(log, "") << row.name;
        }
        std::filesystem::remove(m_root + "/journal");
    }
}

TEST_F(CommandHandling, ADelayedRequestIsAnsweredFromTheProfileAndLoggedWithItsWholeTime) {
    sysprops::service_options options;
    options.profile = m_root + "/device.json";
    options.faults[22] = fault{fault::kind::delay, 0, std::chrono::milliseconds(250)};
    sysprops::device_profile profile(options.profile);
    sysprops::journal journal("");
    const sysprops::command_handling commands(options, profile, journal);

    std::string batch;
    const auto arrived = sysprops::steady::now() - std::chrono::milliseconds(300);
    EXPECT_EQ(commands.take({true, "uid 7"}, zvrpc::view_of(request(22)), batch, arrived).what,
              command_step::kind::delay);
    EXPECT_EQ(batch, "") << "no journal, no line";
    testing::internal::CaptureStderr();
    const sysprops::command_result result =
        commands.finish_delayed({true, "uid 7"}, zvrpc::view_of(request(22)), arrived);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.code, result_code::success);
    EXPECT_NE(result.response.find(u"\"getVersion\""), std::u16string::npos);
    const auto at = log.find("command 22 from uid 7: result 0x00000000 in ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_GE(std::stod(log.substr(at + 44)), 300.0) << "the log counts from the request's arrival: " << log;
}

}  // namespace
}  // namespace service_test
