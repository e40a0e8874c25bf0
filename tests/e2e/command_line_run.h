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

}  // namespace e2e
