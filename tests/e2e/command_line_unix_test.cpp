// The command-line client where the stand-in runtime or POSIX shows more: a missing class
// registry, the trace of each call, help wrapped to $COLUMNS, and arguments that are bytes which
// are not UTF-8.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chain_fixture.h"
#include "command_line_run.h"

namespace e2e {
namespace {

// The same of what only the stand-in runtime and POSIX show: a missing class registry, and
// arguments that are bytes which are not UTF-8.
TEST_F(ChainTest, CommandLineJsonKeepsItsShapeForAMissingRegistryAndBytesThatAreNoText) {
    const json_case rows[] = {
        {"not UTF-8", {"--json", "set-key", "\xc0\xaf"}, 2, "null", "usage", ""},
        {"no class registry", {"--json", "get-version"}, 1, "get-version", "activation", ""},
    };
    world().start_service();
    expect_json_answer(rows[0]);
    expect_json_answer(rows[1], {"WINRT_CLASS_REGISTRY=" + world().root()});
}

// With nobody listening, the client says where it looked and how to start a service, in both forms.
TEST_F(ChainTest, CommandLineSaysWhereItLookedAndHowToStartTheService) {
    world().stop_service(ending::clean);
    const tool_run run = run_tool({"get-version"});
    EXPECT_EQ(run.status, 1) << describe(run);
    for (const char* said :
         {"no service is listening", "looked in ", "start one with 'sysprops-service --profile FILE'",
          "systemctl start sysprops-service.socket"}) {
        EXPECT_NE(run.err.find(said), std::string::npos) << said << "\n" << describe(run);
    }
    const tool_run json = run_tool({"--json", "get-version"});
    const json_answer answer = read_answer(json);
    ASSERT_EQ(answer.problem, "") << describe(json);
    const std::string message = answer.document["error"]["message"].GetString();
    EXPECT_NE(message.find("start one with 'sysprops-service --profile FILE'"), std::string::npos) << message;
}

// Help fits the terminal it is shown in: no line is wider than $COLUMNS, and a wide terminal
// gets long lines rather than the narrow layout.
TEST_F(ChainTest, CommandLineHelpIsWrappedToTheTerminal) {
    const std::vector<std::string> helps[] = {{"--help"}, {"help", "send-package-catalog-event"}, {"status", "-h"}};
    for (const std::size_t columns : {40u, 64u, 132u}) {
        std::size_t widest = 0;
        for (const auto& arguments : helps) {
            const tool_run run = run_tool(arguments, {"COLUMNS=" + std::to_string(columns)});
            ASSERT_EQ(run.status, 0) << describe(run);
            std::size_t start = 0;
            while (start < run.out.size()) {
                const std::size_t end = std::min(run.out.find('\n', start), run.out.size());
                const std::string line = run.out.substr(start, end - start);
                EXPECT_LE(line.size(), columns) << "COLUMNS=" << columns << ": " << line;
                widest = std::max(widest, line.size());
                start = end + 1;
            }
        }
        EXPECT_GT(widest, columns * 3 / 4) << "COLUMNS=" << columns << ": the help does not use the width";
    }
}

// Asked for, the trace shows the path of each call on stderr; not asked for, nothing of it shows.
TEST_F(ChainTest, CommandLineTraceShowsThePathOfEachCall) {
    const tool_run unreachable = run_tool({"get-version"}, {"SYSPROPS_TRACE=failure"});
    EXPECT_EQ(unreachable.status, 1) << describe(unreachable);
    EXPECT_NE(unreachable.err.find("sysprops-trace failure raised: 0x800706BA \"no service is listening"),
              std::string::npos)
        << describe(unreachable);
    EXPECT_NE(unreachable.err.find(" at rpcclient/endpoint_call.cpp:"), std::string::npos) << describe(unreachable);
    EXPECT_EQ(unreachable.err.find("sysprops-trace rpc"), std::string::npos) << "only the channel asked for\n"
                                                                             << describe(unreachable);

    world().start_service();
    const tool_run quiet = run_tool({"get-version"});
    ASSERT_EQ(quiet.status, 0) << describe(quiet);
    EXPECT_EQ(quiet.err, "") << describe(quiet);
    const tool_run traced = run_tool({"get-version"}, {"SYSPROPS_TRACE=all"});
    ASSERT_EQ(traced.status, 0) << describe(traced);
    EXPECT_EQ(traced.out, quiet.out);
    const char* const path[] = {
        ("sysprops-trace activation runtime: RoGetActivationFactory "
         "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.SystemPropertiesHelperNative: 0x00000000\n"),
        "sysprops-trace activation runtime: RoGetActivationFactory ZVRpcClient_Native.RpcClient: 0x00000000\n",
        "sysprops-trace rpc component: command 22 to ZVSysInfoRpcEndpoint/SystemPropertiesService: {}\n",
        "sysprops-trace rpc rpc client: command 22 to endpoint ZVSysInfoRpcEndpoint",
        "sysprops-trace rpc rpc client: command 22 answered: result code 0",
        "sysprops-trace rpc component: command 22 answered: result code 0, {\"result\":",
        "sysprops-trace json component: response parsed\n",
    };
    std::size_t at = 0;
    for (const char* step : path) {
        const std::size_t found = traced.err.find(step, at);
        EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << step << "\n" << describe(traced);
        if (found != std::string::npos) at = found;
    }
}

struct utf8_argument {
    const char* row;
    std::string bytes;
    bool well_formed;
};

// The platform's conversion would turn every ill-formed sequence into U+FFFD, so that different
// arguments reach the service as one key; the client refuses them before anything is sent.
TEST_F(ChainTest, CommandLineRefusesArgumentsThatAreNotUtf8) {
    const utf8_argument rows[] = {
        {"bytes that never start a sequence", "\xff\xfe", false},
        {"an overlong slash", "\xc0\xaf", false},
        {"an overlong three-byte form", "\xe0\x80\xaf", false},
        {"a UTF-16 surrogate", "\xed\xa0\x80", false},
        {"a value above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"a cut-off sequence", "Key\xe2\x82", false},
        {"a lone continuation byte", "\x80Key", false},
        {"two-, three- and four-byte forms", "K\xc3\xa9y\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", true},
    };
    world().start_service();
    for (const utf8_argument& row : rows) {
        const tool_run run = run_tool({"set-key", row.bytes});
        EXPECT_EQ(run.status, row.well_formed ? 0 : 2) << row.row << "\n" << describe(run);
        if (!row.well_formed) {
            EXPECT_NE(run.err.find("not valid UTF-8"), std::string::npos) << row.row << "\n" << describe(run);
        }
    }
    const std::string profile = world().profile_text();
    EXPECT_EQ(profile.find("\\ufffd"), std::string::npos) << "a replaced key was saved:\n" << profile;
    EXPECT_EQ(profile.find("\xef\xbf\xbd"), std::string::npos) << "a replaced key was saved:\n" << profile;
}

}  // namespace
}  // namespace e2e
