#include "command_line_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string_view>

namespace e2e {

std::string describe(const tool_run& run) {
    std::string text = "exit ";
    text.append(std::to_string(run.status)).append("\nstdout: ").append(run.out).append("\nstderr: ").append(run.err);
    return text;
}

namespace {

bool has_exactly(const rapidjson::Value& object, std::initializer_list<const char*> names) {
    // RapidJSON keeps repeated members, so the count alone does not prove the names: an object
    // with "command" twice and no "exit" can have the right count but fails the lookup.
    if (!object.IsObject() || object.MemberCount() != names.size()) return false;
    for (const char* name : names) {
        if (!object.HasMember(name)) return false;
    }
    return true;
}

bool is_failure(const rapidjson::Value& error) {
    if (!has_exactly(error, {"kind", "message", "hresult"})) return false;
    // A kind that is not a string becomes empty, which matches none of the known kinds.
    const std::string_view kind = error["kind"].IsString() ? error["kind"].GetString() : "";
    const bool known = kind == "usage" || kind == "activation" || kind == "unreachable" || kind == "operation";
    return known && error["message"].IsString() && (error["hresult"].IsNull() || error["hresult"].IsString());
}

}  // namespace

json_answer read_answer(const tool_run& run) {
    json_answer answer;
    // Without the flag RapidJSON copies ill-formed UTF-8 unchecked. Parse also refuses anything
    // but white space after the first value, so a second object is a parse error.
    answer.document.Parse<rapidjson::kParseValidateEncodingFlag>(run.out.c_str(), run.out.size());
    const rapidjson::Document& d = answer.document;
    // Each branch relies on the ones before it: GetInt, for one, is reached only once "exit" is
    // known to be an int.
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
    // The loop goes on after a bad result, so of several the last one's problem is reported.
    for (const auto& result : d["results"].GetArray()) {
        const bool shaped = has_exactly(result, {"operation", "ok", "value", "text", "error"}) &&
                            result["operation"].IsString() && result["ok"].IsBool() && result["text"].IsString();
        if (!shaped) {
            answer.problem = "a result lacks a member or has one too many";
        } else if (result["ok"].GetBool() != result["error"].IsNull() ||
                   !(result["error"].IsNull() || is_failure(result["error"]))) {
            // A true "ok" needs a null "error", and a false one needs a failure object.
            answer.problem = "a result's \"ok\" and \"error\" disagree";
        }
    }
    return answer;
}

std::string json_text(const rapidjson::Value& v) {
    if (v.IsNull()) return "null";
    if (v.IsBool()) return v.GetBool() ? "true" : "false";
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    // The text is not escaped, so a row writes a quote inside a value as it stands.
    if (v.IsString()) return std::string("\"").append(v.GetString()).append("\"");
    return "<other>";
}

void expect_json_answer(const json_case& row, std::vector<std::string> settings) {
    const tool_run run = run_tool(row.arguments, settings);
    EXPECT_EQ(run.status, row.exit) << row.row << "\n" << describe(run);
    const json_answer answer = read_answer(run);
    ASSERT_EQ(answer.problem, "") << row.row << "\n" << describe(run);
    const auto& d = answer.document;
    EXPECT_EQ(d["command"].IsNull() ? std::string("null") : d["command"].GetString(), row.command) << row.row << "\n"
                                                                                                   << describe(run);
    EXPECT_EQ(d["error"].IsNull() ? std::string() : d["error"]["kind"].GetString(), row.error) << row.row << "\n"
                                                                                               << describe(run);
    const auto& results = d["results"];
    if (std::string_view(row.value).empty()) {
        EXPECT_EQ(results.Size(), 0u) << row.row << "\n" << describe(run);
        return;
    }
    ASSERT_GE(results.Size(), 1u) << row.row << "\n" << describe(run);
    const auto& first = results[0];
    const std::string got = first["ok"].GetBool() ? json_text(first["value"]) : "!";
    EXPECT_EQ(got.substr(0, std::strlen(row.value)), row.value) << row.row << "\n" << describe(run);
}

}  // namespace e2e
