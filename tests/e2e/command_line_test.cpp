// The command-line client against the running service: a child process that activates the
// component by class name, as any application does. What needs the stand-in runtime, or
// arguments that only POSIX passes as bytes, is in command_line_unix_test.cpp.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chain_fixture.h"
#include "command_line_run.h"
#include "expected_error.h"

namespace e2e {
namespace {

// Every operation, status and every kind of refusal: one JSON object each, of one shape, on stdout.
TEST_F(ChainTest, CommandLineJsonIsOneObjectOfOneShapeForEveryOutcome) {
    const char* pkg = "Contoso.Notes_8wekyb3d8bbwe";
    // clang-format off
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
        {"a key beyond ASCII", {"--json", "set-key", "K\xc3\xa9y \xe2\x82\xac \xf0\x9f\x98\x80"}, 0, "set-key", "",
         "true"},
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
    };
    // clang-format on
    world().start_service();
    for (const json_case& row : rows) expect_json_answer(row);
}

TEST_F(ChainTest, CommandLineStatusShowsTheProfile) {
    world().start_service();
    const tool_run run = run_tool({"status", "--json"});
    ASSERT_EQ(run.status, 0) << describe(run);
    const json_answer answer = read_answer(run);
    ASSERT_EQ(answer.problem, "") << describe(run);
    struct member {
        const char* operation;
        const char* value;
    };
    // clang-format off
    const member expected[] = {
        {"get-windows-lockdown-mode", "1"}, {"get-registration-state", "2"}, {"get-starting-point", "1"},
        {"get-sleep-state", "0"},           {"get-version", "\"10.0.22631.2861\""},
        {"is-copied", "false"},             {"has-been-in-s-mode", "true"},
        {"is-launched", "false"},           {"get-subscriptions", "null"},
    };
    // clang-format on
    const auto& results = answer.document["results"];
    ASSERT_EQ(results.Size(), std::size(expected)) << describe(run);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_STREQ(results[i]["operation"].GetString(), expected[i].operation) << describe(run);
        EXPECT_EQ(json_text(results[i]["value"]), expected[i].value) << expected[i].operation << "\n" << describe(run);
    }

    // Without --json, one row per query, each with the text that --json gives it.
    const tool_run text = run_tool({"status"});
    ASSERT_EQ(text.status, 0) << describe(text);
    for (std::size_t i = 0; i < results.Size(); ++i) {
        EXPECT_NE(text.out.find(results[i]["text"].GetString()), std::string::npos)
            << results[i]["operation"].GetString() << "\n"
            << describe(text);
    }
}

// One command expected to fail, and whether a service is there to receive it.
struct failing_command {
    const char* row;
    bool with_service;
    std::vector<std::string> arguments;
    const char* hresult;
    // Searched for in the output; an empty string is found at position 0 of any text, so such a
    // row checks only the HRESULT.
    const char* message;  // a part of the output, or empty
};

// Each row arranges its own service, or none, before the tool runs. Failures named by the service
// share 0x80004005 and differ by name, while an absent service has an HRESULT of its own.
TEST_F(ChainTest, CommandLineFailuresExitNonZeroWithTheHresult) {
    // clang-format off
    const failing_command rows[] = {
        {"a named service failure, as JSON", true,
         {"--json", "send-package-catalog-event", "installed", "launch", "Nobody.Else_0", "/x", ""},
         "0x80004005", "PackageNotInstalledError"},
        {"a named service failure, as text", true, {"is-key-skipped", "Fault.Key"}, "0x80004005", "InternalError"},
        {"through the twin", true, {"--async", "is-key-skipped", "Fault.Key"}, "0x80004005", "InternalError"},
        {"no service listening", false, {"get-version"}, "0x800706BA", ""},
    };
    // clang-format on
    for (const failing_command& row : rows) {
        if (row.with_service) {
            // Command 5 is is-key-skipped: its code 0x20000002 comes out as InternalError. The
            // catalog event travels as command 7, so the fault does not touch it and its row fails
            // over the package that is not installed.
            world().start_service({"--fault", "5=code:0x20000002"});
        } else {
            // Ends what the rows before started, so that get-version finds nobody listening.
            world().stop_service(ending::clean);
        }
        const tool_run run = run_tool(row.arguments);
        EXPECT_EQ(run.status, 1) << row.row << "\n" << describe(run);
        // JSON puts the error on stdout and plain text puts it on stderr; joining the two lets one
        // check serve both forms.
        const std::string printed = run.out + run.err;
        EXPECT_NE(printed.find(row.hresult), std::string::npos) << row.row << "\n" << describe(run);
        // The error's name reaches the client through the thread's error information.
        if (test_support::error_information_checkable()) {
            EXPECT_NE(printed.find(row.message), std::string::npos) << row.row << "\n" << describe(run);
        }
    }
}

struct placement {
    const char* row;
    std::vector<std::string> arguments;
    const char* printed;  // the start of stdout
    const char* journal;  // the request the service received, or empty when none is sent
};

// Options before or after the command, and "--" handing the words after it to the command.
TEST_F(ChainTest, CommandLineTakesOptionsAnywhereAndArgumentsAfterDashes) {
    // clang-format off
    const placement rows[] = {
        {"an option after the command", {"get-version", "--json"}, "{\"command\":\"get-version\"", "22 {}"},
        {"options on both sides", {"--async", "is-launched", "--json"}, "{\"command\":\"is-launched\"", "11 {}"},
        {"an argument that starts with '-'", {"launch-using-parameter", "--", "--welcome"},
         "launched with parameter '--welcome'", "17 {\"parameter\":\"--welcome\"}"},
        {"an option before '--', an argument after it", {"set-key", "--json", "--", "--json"},
         "{\"command\":\"set-key\"", "3 {\"keyName\":\"--json\"}"},
        {"a command's name as an argument", {"set-key", "status"}, "key 'status' is set", "3 {\"keyName\":\"status\"}"},
        {"a negative number", {"send-package-catalog-event", "-1", "none", "Contoso.Notes_8wekyb3d8bbwe", "", ""},
         "sent: event -1 with action 0 (none) for package 'Contoso.Notes_8wekyb3d8bbwe'", "7 "},
        {"--version", {"--version"}, "sysprops ", ""},
        {"a command's help", {"set-launched", "--help"}, "Usage: sysprops [OPTION...] set-launched true|false", ""},
    };
    // clang-format on
    world().start_service();
    for (const placement& row : rows) {
        // The journal grows over all the rows, so each row is judged by what it adds: with 2 lines
        // before, a command that is sent must make it 3.
        const std::size_t before = world().journal_lines().size();
        const tool_run run = run_tool(row.arguments);
        EXPECT_EQ(run.status, 0) << row.row << "\n" << describe(run);
        // substr stops at the end of a shorter output, so too little text shows up as a mismatch
        // and not as an exception.
        EXPECT_EQ(run.out.substr(0, std::strlen(row.printed)), row.printed) << row.row << "\n" << describe(run);
        const std::vector<std::string> journal = world().journal_lines();
        // The tool answers --version and --help itself, and the service must see nothing of them.
        if (*row.journal == '\0') {
            EXPECT_EQ(journal.size(), before) << row.row << ": nothing is sent";
        } else {
            // Fatal, so that back() below is read from a journal that is not empty and whose last
            // line belongs to this row.
            ASSERT_EQ(journal.size(), before + 1) << row.row << ": one command is sent";
            EXPECT_EQ(journal.back().substr(0, std::strlen(row.journal)), row.journal) << row.row;
        }
    }
}

// A slip is answered with what was meant, or with the names that are accepted, in both forms.
TEST_F(ChainTest, CommandLineSaysWhatAMistypedWordMeant) {
    struct mistake {
        const char* row;
        std::vector<std::string> arguments;
        const char* said;
    };
    // clang-format off
    const mistake rows[] = {
        {"a command", {"get-verison"}, "unknown command 'get-verison' (did you mean 'get-version'?)"},
        {"a command with a letter left out", {"stats"}, "(did you mean 'status'?)"},
        {"a help topic", {"help", "set-lunched"}, "unknown command 'set-lunched' (did you mean 'set-launched'?)"},
        {"an option", {"--jsno", "status"}, "unknown option '--jsno' (did you mean '--json'?)"},
        {"an option after the command", {"status", "--asycn"}, "unknown option '--asycn' (did you mean '--async'?)"},
        {"-v", {"-v"}, "unknown option '-v' (for the version: '--version')"},
        {"-V after a command", {"get-version", "-V"}, "unknown option '-V' (for the version: '--version')"},
        {"an EVENT", {"send-package-catalog-event", "installd", "none", "P", "", ""},
         "EVENT must be installing, installed, updating, updated, uninstalling or uninstalled, or a 32-bit number, "
         "not 'installd' (did you mean 'installed'?)"},
        {"an ACTION", {"send-package-catalog-event", "installed", "lanch", "P", "", ""},
         "ACTION must be none, launch, register or notify, or a 32-bit number, not 'lanch' (did you mean 'launch'?)"},
        {"a flag", {"set-launched", "ture"}, "LAUNCHED must be true, false, 1, 0, yes or no, not 'ture'"},
        {"a word that is no slip", {"frobnicate"}, "unknown command 'frobnicate'; see 'sysprops --help'"},
    };
    // clang-format on
    for (const mistake& row : rows) {
        const tool_run run = run_tool(row.arguments);
        EXPECT_EQ(run.status, 2) << row.row << "\n" << describe(run);
        EXPECT_NE(run.err.find(row.said), std::string::npos) << row.row << "\n" << describe(run);

        std::vector<std::string> as_json = row.arguments;
        as_json.insert(as_json.begin(), "--json");
        const tool_run json = run_tool(as_json);
        const json_answer answer = read_answer(json);
        ASSERT_EQ(answer.problem, "") << row.row << "\n" << describe(json);
        const std::string message = answer.document["error"]["message"].GetString();
        EXPECT_NE(message.find(row.said), std::string::npos) << row.row << ": " << message;
    }
}

// Every query would meet the same closed door: status says so once, and stops.
TEST_F(ChainTest, CommandLineReportsAnUnreachableServiceOnce) {
    const std::vector<std::string> calls[] = {{"status"}, {"--async", "status"}, {"get-version"}};
    for (const auto& arguments : calls) {
        const tool_run run = run_tool(arguments);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_EQ(run.out, "") << describe(run);
        // Why it did not answer comes through the thread's error information.
        const std::string said = test_support::error_information_checkable()
                                     ? "the service did not answer: no service is listening"
                                     : "the service did not answer; is sysprops-service running?";
        const std::size_t first = run.err.find(said);
        EXPECT_NE(first, std::string::npos) << describe(run);
        EXPECT_EQ(run.err.find(said, first + 1), std::string::npos) << "said more than once\n" << describe(run);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << describe(run);

        std::vector<std::string> as_json = arguments;
        as_json.push_back("--json");
        const tool_run json = run_tool(as_json);
        const json_answer answer = read_answer(json);
        ASSERT_EQ(answer.problem, "") << describe(json);
        EXPECT_STREQ(answer.document["error"]["kind"].GetString(), "unreachable") << describe(json);
        EXPECT_STREQ(answer.document["error"]["hresult"].GetString(), "0x800706BA") << describe(json);
        EXPECT_EQ(answer.document["results"].Size(), 0u) << describe(json);
    }
}

}  // namespace
}  // namespace e2e
