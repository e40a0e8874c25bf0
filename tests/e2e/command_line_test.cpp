// The command-line client against the running service: a child process that activates the
// component by class name, as any application does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "chain_fixture.h"

extern char** environ;

namespace e2e {
namespace {

using clock_type = std::chrono::steady_clock;
constexpr std::chrono::seconds tool_limit{10};

struct tool_run {
    int status = -1;  // the exit status, or -1 when it had to be killed or did not start
    std::string out;
    std::string err;
};

// Closes both ends of a pipe that it made, whatever happens.
class pipe_pair {
public:
    pipe_pair() {
        if (::pipe2(m_ends, O_CLOEXEC) != 0) m_ends[0] = m_ends[1] = -1;
    }
    pipe_pair(const pipe_pair&) = delete;
    pipe_pair& operator=(const pipe_pair&) = delete;
    ~pipe_pair() {
        close_read();
        close_write();
    }
    int read_end() const { return m_ends[0]; }
    int write_end() const { return m_ends[1]; }
    void close_read() { close_end(0); }
    void close_write() { close_end(1); }

private:
    void close_end(int i) {
        if (m_ends[i] >= 0) ::close(m_ends[i]);
        m_ends[i] = -1;
    }
    int m_ends[2];
};

// Runs <bin>/sysprops with the arguments and the test's environment (with `settings`, each
// "NAME=value", in front), collecting what it prints; a run that outlasts the limit is killed.
tool_run run_tool(std::vector<std::string> arguments, std::vector<std::string> settings = {}) {
    const std::string program = transport_test::binary_folder() + "/sysprops";
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (auto& setting : settings) env.push_back(setting.data());
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(nullptr);

    pipe_pair out, err;
    tool_run run;
    if (out.read_end() < 0 || err.read_end() < 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write_end(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write_end(), STDERR_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    out.close_write();
    err.close_write();
    if (rc != 0) {
        run.err = "cannot start " + program + ": " + std::strerror(rc);
        return run;
    }

    const auto until = clock_type::now() + tool_limit;
    pollfd streams[2] = {{out.read_end(), POLLIN, 0}, {err.read_end(), POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    bool killed = false;
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now()).count();
        if (left <= 0 || ::poll(streams, 2, static_cast<int>(left)) < 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || !(streams[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const ssize_t n = ::read(streams[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                texts[i]->append(chunk, static_cast<std::size_t>(n));
            } else {
                streams[i].fd = -1;  // poll skips negative descriptors; the pipe closes itself
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!killed && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::string describe(const tool_run& run) {
    std::string text = "exit ";
    text.append(std::to_string(run.status)).append("\nstdout: ").append(run.out).append("\nstderr: ").append(run.err);
    return text;
}

// The one JSON object that a --json run prints, read by RapidJSON rather than by the project's
// JSON library; `problem` says what is wrong with its shape, or stays empty.
struct json_answer {
    rapidjson::Document document;
    std::string problem;
};

bool has_exactly(const rapidjson::Value& object, std::initializer_list<const char*> names) {
    if (!object.IsObject() || object.MemberCount() != names.size()) return false;
    for (const char* name : names) {
        if (!object.HasMember(name)) return false;
    }
    return true;
}

bool is_failure(const rapidjson::Value& error) {
    if (!has_exactly(error, {"kind", "message", "hresult"})) return false;
    const std::string_view kind = error["kind"].IsString() ? error["kind"].GetString() : "";
    const bool known = kind == "usage" || kind == "activation" || kind == "unreachable" || kind == "operation";
    return known && error["message"].IsString() && (error["hresult"].IsNull() || error["hresult"].IsString());
}

json_answer read_answer(const tool_run& run) {
    json_answer answer;
    answer.document.Parse<rapidjson::kParseValidateEncodingFlag>(run.out.c_str(), run.out.size());
    const rapidjson::Document& d = answer.document;
    if (d.HasParseError()) {
        answer.problem = "stdout is not one JSON text in UTF-8";
    } else if (!has_exactly(d, {"command", "exit", "results", "error"})) {
        answer.problem = "the object lacks a member or has one too many";
    } else if (!(d["command"].IsString() || d["command"].IsNull()) || !d["exit"].IsInt() || !d["results"].IsArray()) {
        answer.problem = "a member of the wrong kind";
    } else if (d["exit"].GetInt() != run.status) {
        answer.problem = "\"exit\" differs from the exit status";
    } else if (!(d["error"].IsNull() || is_failure(d["error"]))) {
        answer.problem = "\"error\" is neither null nor a failure";
    } else if (!run.err.empty()) {
        answer.problem = "something went to stderr";
    }
    if (!answer.problem.empty()) return answer;
    for (const auto& result : d["results"].GetArray()) {
        const bool shaped = has_exactly(result, {"operation", "ok", "value", "text", "error"}) &&
                            result["operation"].IsString() && result["ok"].IsBool() && result["text"].IsString();
        if (!shaped) {
            answer.problem = "a result lacks a member or has one too many";
        } else if (result["ok"].GetBool() != result["error"].IsNull() ||
                   !(result["error"].IsNull() || is_failure(result["error"]))) {
            answer.problem = "a result's \"ok\" and \"error\" disagree";
        }
    }
    return answer;
}

std::string json_text(const rapidjson::Value& v) {
    if (v.IsNull()) return "null";
    if (v.IsBool()) return v.GetBool() ? "true" : "false";
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    if (v.IsString()) return std::string("\"").append(v.GetString()).append("\"");
    return "<other>";
}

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
        if (std::string_view(row.error) == "activation") settings.push_back("WINRT_CLASS_REGISTRY=" + world().root);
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
    const member expected[] = {
        {"get-windows-lockdown-mode", "1"}, {"get-registration-state", "2"}, {"get-starting-point", "1"},
        {"get-sleep-state", "0"},           {"get-version", "\"10.0.22631.2861\""},
        {"is-copied", "false"},             {"has-been-in-s-mode", "true"},
        {"is-launched", "false"},           {"get-subscriptions", "null"},
    };
    const auto& results = answer.document["results"];
    ASSERT_EQ(results.Size(), std::size(expected)) << describe(run);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_STREQ(results[i]["operation"].GetString(), expected[i].operation) << describe(run);
        EXPECT_EQ(json_text(results[i]["value"]), expected[i].value) << expected[i].operation << "\n" << describe(run);
    }
}

struct failing_command {
    const char* row;
    bool with_service;
    std::vector<std::string> arguments;
    const char* hresult;
    const char* message;  // a part of the output, or empty
};

TEST_F(ChainTest, CommandLineFailuresExitNonZeroWithTheHresult) {
    const failing_command rows[] = {
        {"a named service failure, as JSON", true,
         {"--json", "send-package-catalog-event", "installed", "launch", "Nobody.Else_0", "/x", ""},
         "0x80004005", "PackageNotInstalledError"},
        {"a named service failure, as text", true, {"is-key-skipped", "Fault.Key"}, "0x80004005", "InternalError"},
        {"through the twin", true, {"--async", "is-key-skipped", "Fault.Key"}, "0x80004005", "InternalError"},
        {"no service listening", false, {"get-version"}, "0x800706BA", ""},
    };
    for (const failing_command& row : rows) {
        if (row.with_service) {
            world().start_service({"--fault", "5=code:0x20000002"});
        } else {
            world().stop_service(SIGTERM);
        }
        const tool_run run = run_tool(row.arguments);
        EXPECT_EQ(run.status, 1) << row.row << "\n" << describe(run);
        const std::string printed = run.out + run.err;
        EXPECT_NE(printed.find(row.hresult), std::string::npos) << row.row << "\n" << describe(run);
        EXPECT_NE(printed.find(row.message), std::string::npos) << row.row << "\n" << describe(run);
    }
}

struct placement {
    const char* row;
    std::vector<std::string> arguments;
    const char* printed;   // the start of stdout
    const char* journal;   // the request the service received, or empty when none is sent
};

// Options before or after the command, and "--" handing the words after it to the command.
TEST_F(ChainTest, CommandLineTakesOptionsAnywhereAndArgumentsAfterDashes) {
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
    world().start_service();
    for (const placement& row : rows) {
        const std::size_t before = world().journal_lines().size();
        const tool_run run = run_tool(row.arguments);
        EXPECT_EQ(run.status, 0) << row.row << "\n" << describe(run);
        EXPECT_EQ(run.out.substr(0, std::strlen(row.printed)), row.printed) << row.row << "\n" << describe(run);
        const std::vector<std::string> journal = world().journal_lines();
        if (*row.journal == '\0') {
            EXPECT_EQ(journal.size(), before) << row.row << ": nothing is sent";
        } else {
            ASSERT_EQ(journal.size(), before + 1) << row.row << ": one command is sent";
            EXPECT_EQ(journal.back().substr(0, std::strlen(row.journal)), row.journal) << row.row;
        }
    }
}

// Every query would meet the same closed door: status says so once, and stops.
TEST_F(ChainTest, CommandLineReportsAnUnreachableServiceOnce) {
    const std::vector<std::string> calls[] = {{"status"}, {"--async", "status"}, {"get-version"}};
    for (const auto& arguments : calls) {
        const tool_run run = run_tool(arguments);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_EQ(run.out, "") << describe(run);
        const std::string said = "the service did not answer: no service is listening";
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
