#include "command_handling.h"

#include <exception>
#include <string>

#include "logging/command_log.h"
#include "receive_buffer_tally.h"
#include "result_codes.h"

namespace sysprops {
namespace {

std::u16string ascii_number(std::size_t n) {
    const std::string digits = std::to_string(n);
    return {digits.begin(), digits.end()};
}

}  // namespace

command_result failed_answer() { return {result_code::failed_to_persist_request, {}}; }

command_step command_handling::take(const command_caller& caller, const zvrpc::request_view& request,
                                    std::string& journal_batch, steady::time_point started) const {
    if (!caller.allowed) {
        // A user the service does not serve hears why once, and is let go: one line per connection.
        log::info("refused " + std::string(caller.name) + ": not a user this service serves");
        log::command(request.command_id, caller.name, result_code::client_impersonation_failed, started,
                     request.request);
        return {command_step::kind::answer_then_close, {result_code::client_impersonation_failed, {}}};
    }
    if constexpr (receive_buffer_tally::counts) {
        if (request.command_id == receive_buffer_tally::query_command) {
            return {command_step::kind::answer,
                    {result_code::success,
                     u"{\"result\":{\"receiveBufferBytes\":" + ascii_number(receive_buffer_tally::total()) + u"}}"}};
        }
    }
    const auto found = m_options.faults.find(request.command_id);
    const fault* injected = found == m_options.faults.end() ? nullptr : &found->second;
    const bool delayed = injected && injected->what == fault::kind::delay;
    bool awaits_batch = false;
    if (m_journal.keeps_lines()) {
        if (delayed || may_change_profile(request.command_id)) {
            // A change the journal does not show would not be kept, so the line goes first.
            std::string line;
            journal::add_line(line, request.command_id, request.request);
            if (!m_journal.write(line)) {
                const command_result failed = failed_answer();
                log::command(request.command_id, caller.name, failed.code, started, request.request);
                return {command_step::kind::answer, failed};
            }
        } else {
            journal::add_line(journal_batch, request.command_id, request.request);
            awaits_batch = true;
        }
    }
    if (injected && injected->what == fault::kind::drop) return {command_step::kind::close, {}};
    if (delayed) return {command_step::kind::delay, {}, injected->delay};
    command_result result{result_code::success, {}};
    if (injected && injected->what == fault::kind::code) {
        result = {injected->code, {}};
    } else if (injected && injected->what == fault::kind::malformed) {
        result = {result_code::success, std::u16string(malformed_answer)};
    } else {
        try {
            result = run_command(m_profile, request.service, request.command_id, request.request);
        } catch (const std::exception&) {
            result = {result_code::internal_error, {}};
        }
    }
    log::command(request.command_id, caller.name, result.code, started, request.request);
    return {command_step::kind::answer, std::move(result), {}, awaits_batch};
}

command_result command_handling::finish_delayed(const command_caller& caller, const zvrpc::request_view& request,
                                                steady::time_point since) const {
    command_result result{result_code::internal_error, {}};
    try {
        result = run_command(m_profile, request.service, request.command_id, request.request);
    } catch (const std::exception&) {}
    log::command(request.command_id, caller.name, result.code, since, request.request);
    return result;
}

}  // namespace sysprops
