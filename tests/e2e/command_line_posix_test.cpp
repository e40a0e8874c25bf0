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

struct json_case {
    const char* row;
    std::vector<std::string> arguments;
    int exit;
    const char* command;   // "null" when none is named
    const char* error;     // the top-level error's kind, or empty
    const char* value;     // results[0]: its value as JSON, "!" for a failed result, empty for no results
};

// Every operation, status and every kind of refusal: one JSON object each, of one shape, on stdout.
TEST_F(ChainTest, CommandLineJsonIsOneObjectOfOneShapeForEveryOutcome) {
    const char* pkg = "Contoso.Notes_8wekyb3d8bbwe";
    const json_case rows[] = {
        {"lockdown mode", {"--json", "get-windows-lockdown-mode"}, 0, "get-windows-lockdown-mode", "", "1"},
        {"registration state", {"get-registration-state", "--json"}, 0, "get-registration-state", "", "2"},
        {"starting point", {"--json", "--async", "get-starting-point"}, 0, "get-starting-point", "", "1"},
        {"sleep state", {"get-sleep-state", "--async", "--json"}, 0, "get-sleep-state", "", "0"},
        {"version", {"--json", "get-version"}, 0, "get-version", "", "\"10.0.22631.2861\""},
        {"copied", {"--json", "is-copied"}, 0, "is-copied", "", "false"},
        {"s mode", {"--json", "has-been-in-s-mode"}, 0, "has-been-in-s-mode", "", "true"},
        {"launched", {"--json", "is-launched"}, 0, "is-launched", "", "false"},
        {"subscriptions", {"--json", "get-subscriptions"}, 0, "get-subscriptions", "", "null"},
        {"package", {"--json", "is-package-installed", pkg}, 0, "is-package-installed", "", "true"},
        {"skipped key", {"--json", "is-key-skipped", "OobeWelcomePage"}, 0, "is-key-skipped", "", "true"},
        {"set key", {"--json", "set-key", "Key \"quoted\" \\ \t tab"}, 0, "set-key", "", "true"},
        {"a key beyond ASCII", {"--json", "set-key", "K\xc3\xa9y \xe2\x82\xac \xf0\x9f\x98\x80"}, 0, "set-key", "", "true"},
        {"launch", {"--json", "launch"}, 0, "launch", "", "true"},
        {"launch with", {"--json", "launch-using-parameter", "--", "--welcome"}, 0, "launch-using-parameter", "",
         "true"},
        {"set launched", {"--json", "set-launched", "false"}, 0, "set-launched", "", "1"},
        {"catalog event", {"--json", "send-package-catalog-event", "installed", "launch", pkg, "/apps/notes", ""}, 0,
         "send-package-catalog-event", "", "0"},
        {"a named failure", {"--json", "send-package-catalog-event", "installed", "none", "Nobody.Else_0", "", ""}, 1,
         "send-package-catalog-event", "", "!"},
        {"status", {"--json", "status"}, 0, "status", "", "1"},
        {"help", {"--json", "help", "set-key"}, 0, "help", "", "\"Usage: sysprops [OPTION...] set-key KEY"},
        {"version of the tool", {"--version", "--json"}, 0, "version", "", "\"sysprops "},
        {"no command", {"--json"}, 2, "null", "usage", ""},
        {"unknown command", {"--json", "frobnicate"}, 2, "null", "usage", ""},
        {"unknown option", {"--json", "--frobnicate", "status"}, 2, "status", "usage", ""},
        {"a missing argument", {"--json", "set-key"}, 2, "set-key", "usage", ""},
        {"one argument too many", {"--json", "is-copied", "now"}, 2, "is-copied", "usage", ""},
        {"an unknown EVENT", {"--json", "send-package-catalog-event", "exploded", "none", pkg, "", ""}, 2,
         "send-package-catalog-event", "usage", ""},
        {"not UTF-8", {"--json", "set-key", "\xc0\xaf"}, 2, "null", "usage", ""},
        {"no class registry", {"--json", "get-version"}, 1, "get-version", "activation", ""},
    };
    world().start_service();
    for (const json_case& row : rows) {
        std::vector<std::string> settings;
        if (std::string_view(row.error) == "activation") settings.push_back("WINRT_CLASS_REGISTRY=" + world().root());
        const tool_run run = run_tool(row.arguments, settings);
        EXPECT_EQ(run.status, row.exit) << row.row << "\n" << describe(run);
        const json_answer answer = read_answer(run);
        ASSERT_EQ(answer.problem, "") << row.row << "\n" << describe(run);
        const auto& d = answer.document;
        EXPECT_EQ(d["command"].IsNull() ? std::string("null") : d["command"].GetString(), row.command)
            << row.row << "\n" << describe(run);
        EXPECT_EQ(d["error"].IsNull() ? std::string() : d["error"]["kind"].GetString(), row.error)
            << row.row << "\n" << describe(run);
        const auto& results = d["results"];
        if (std::string_view(row.value).empty()) {
            EXPECT_EQ(results.Size(), 0u) << row.row << "\n" << describe(run);
            continue;
        }
        ASSERT_GE(results.Size(), 1u) << row.row << "\n" << describe(run);
        const auto& first = results[0];
        const std::string got = first["ok"].GetBool() ? json_text(first["value"]) : "!";
        EXPECT_EQ(got.substr(0, std::strlen(row.value)), row.value) << row.row << "\n" << describe(run);
    }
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
