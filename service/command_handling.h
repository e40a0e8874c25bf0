// What the service does with one request of a connection, on every platform: a user it does not
// serve hears ClientImpersonationFailedError once and is let go; a command taken gets its journal
// line (one that cannot be written fails it with FailedToPersistRequestError), then the fault set
// for its id (answer a code, answer text that is not JSON, hold the answer
// back, drop the connection) or its answer from the profile; each answer gets its log line.
// The transports only move the bytes and keep the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands.h"
#include "device_profile.h"
#include "journal.h"
#include "wire/frame.h"
#include "service_options.h"

namespace sysprops {

using steady = std::chrono::steady_clock;

// Who sent a request, as the transport learnt it at connection time.
struct command_caller {
    bool allowed = false;
    std::string_view name;  // for the log: "uid 1000", "user S-1-5-21-..."
};

// What becomes of one request.
struct command_step {
    enum class kind {
        answer,             // send `result`
        answer_then_close,  // send `result`, then end the connection
        close,              // end the connection without an answer
        delay,              // answer with finish_delayed() once `delay` has passed
    };
    kind what = kind::answer;
    command_result result;
    std::chrono::milliseconds delay{0};
    // Its journal line waits in the batch: when the batch cannot be written, the answer is
    // failed_answer() instead.
    bool awaits_batch = false;
};

// What a command gets in place of its answer when its journal line cannot be written.
command_result failed_answer();

class command_handling {
public:
    command_handling(const service_options& options, device_profile& profile, journal& journal)
        : m_options(options), m_profile(profile), m_journal(journal) {}

    // Takes one request that arrived at `started`. The journal line of a command that may change
    // the profile, or whose answer a fault holds back, is written at once; that of any other
    // goes to `journal_batch`, which the caller writes before any answer of the batch leaves.
    command_step take(const command_caller& caller, const zvrpc::request_view& request, std::string& journal_batch,
                      steady::time_point started) const;

    // The answer of a request that a delay fault held back since it arrived at `since`.
    command_result finish_delayed(const command_caller& caller, const zvrpc::request_view& request,
                                  steady::time_point since) const;

private:
    const service_options& m_options;
    device_profile& m_profile;
    journal& m_journal;
};

// What `malformed` answers: no JSON, with a NUL and an unpaired surrogate in it, so that a client
// test also sees that texts come back unit for unit.
inline constexpr std::u16string_view malformed_answer{u"this is not JSON\0\xD800 text", 22};

}  // namespace sysprops
