// The command-line client run as a child process, as a user runs it, and what it printed read
// back: its one JSON object checked for shape. Starting the process is the platform's part.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace e2e {

struct tool_run {
    int status = -1;  // the exit status, or -1 when it had to be killed or did not start
    std::string out;
    std::string err;
};

// Runs sysprops beside the test binary with the arguments and the test's environment (with
// `settings`, each "NAME=value", in front), collecting what it prints; a run that outlasts 10 s is
// killed.
tool_run run_tool(std::vector<std::string> arguments, std::vector<std::string> settings = {});

// The exit status and both outputs, for a failure's message.
std::string describe(const tool_run& run);

// The one JSON object that a --json run prints, read by RapidJSON rather than by the project's
// JSON library; `problem` says what is wrong with its shape, or stays empty.
struct json_answer {
    rapidjson::Document document;
    std::string problem;
};
json_answer read_answer(const tool_run& run);

// A value as JSON text: null, true/false, a number, or a string in quotes.
std::string json_text(const rapidjson::Value& v);

// One run with --json and what its object must say: the exit status, the command named ("null"
// when none is), the top-level error's kind (empty for none) and the first result's value as
// JSON ("!" for a failed result; the start of it for a string; empty when there are no results).
struct json_case {
    const char* row;
    std::vector<std::string> arguments;
    int exit;
    const char* command;
    const char* error;
    const char* value;
};
void expect_json_answer(const json_case& row, std::vector<std::string> settings = {});

}  // namespace e2e
