// sysprops: asks the system service through SystemPropertiesNativeSDK, as an application does.
#include <string>

#include "command_line.h"
#include "component.h"
#include "console.h"
#include "help.h"
#include "operations.h"
#include "report.h"
#include "suggestion.h"
#include "roapi.h"
#include "windows.h"

namespace sysprops_cli {
namespace {

// The RPC client's answers when no service takes or finishes the call: every other operation
// would meet the same, so the run says it once and stops.
bool service_unreachable(HRESULT hresult) {
    return hresult == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) || hresult == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED);
}

result_row text_row(std::string operation, std::string text) {
    std::string json = json_string(text);
    return {std::move(operation), {}, std::move(json), std::move(text), {}};
}

// Runs one operation into the report; false when the service did not answer.
bool run_operation(const component& target, const operation& entry, argument_list arguments, report& outcome) {
    const auto result = entry.run(target, arguments);
    result_row row{std::string(entry.command), std::string(entry.label), "null", {}, {}};
    if (const auto* call = std::get_if<call_failure>(&result)) {
        failure f = failure_of(*call);
        if (service_unreachable(call->hresult)) {
            f.kind = failure_kind::unreachable;
            // A platform that records no error information (Wine) gives no reason.
            f.message = f.message.empty() ? "the service did not answer; is sysprops-service running?"
                                          : "the service did not answer: " + f.message;
            outcome.error = std::move(f);
            return false;
        }
        row.text = failure_text(f);
        row.error = std::move(f);
    } else {
        const auto& answer = std::get<value>(result);
        row.json = json_value(answer);
        row.text = entry.describe(answer, arguments);
    }
    outcome.rows.push_back(std::move(row));
    return true;
}

void run_request(const request& asked, report& outcome) {
    outcome.command = asked.command;
    const std::size_t columns = terminal_columns();
    if (asked.version) {
        outcome.command = "version";
        outcome.rows.push_back(text_row("version", version_text()));
        return;
    }
    if (asked.command == "help" || asked.help) {
        const std::string topic =
            asked.command == "help" ? (asked.arguments.empty() ? "" : asked.arguments[0]) : asked.command;
        std::string text = topic.empty() ? general_help(columns) : command_help(topic, columns);
        if (text.empty()) {
            throw usage_error{"unknown command '" + topic + "'" + did_you_mean(topic, command_names()) +
                              "; see 'sysprops --help'"};
        }
        if (text.back() == '\n') text.pop_back();
        outcome.command = "help";
        outcome.rows.push_back(text_row("help", std::move(text)));
        return;
    }
    if (asked.command.empty()) throw usage_error{"no command given; see 'sysprops --help'"};

    const operation* single = asked.command == "status" ? nullptr : find_operation(asked.command);
    if (single) single->check(asked.arguments);

    component target;
    try {
        target = component::activate();
    } catch (const call_failure& call) {
        failure f = failure_of(call);
        f.kind = failure_kind::activation;
        f.message = "cannot activate SystemPropertiesHelperNative: " + f.message;
        outcome.error = std::move(f);
        return;
    }
    target.use_twins = asked.use_twins;
    if (single) {
        run_operation(target, *single, asked.arguments, outcome);
        return;
    }
    outcome.table = true;
    for (const operation& entry : all_operations()) {
        if (!entry.label.empty() && !run_operation(target, entry, {}, outcome)) break;
    }
}

int run(int argc, char** argv) {
    bool json = false;
    report outcome;
    try {
        const request asked = read_command_line(command_line_words(argc, argv), json);
        run_request(asked, outcome);
    } catch (const usage_error& error) {
        if (outcome.command.empty()) outcome.command = error.command;
        outcome.rows.clear();
        outcome.table = false;
        outcome.error = failure{failure_kind::usage, error.message, std::nullopt};
    }
    print(outcome, json);
    return outcome.exit_status();
}

}  // namespace
}  // namespace sysprops_cli

int main(int argc, char** argv) {
    const HRESULT initialized = RoInitialize(RO_INIT_MULTITHREADED);
    const int status = sysprops_cli::run(argc, argv);
    if (SUCCEEDED(initialized)) RoUninitialize();
    return status;
}
