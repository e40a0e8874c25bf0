// Every operation's answer through the component, with the scripted fake RPC client answering
// what the input says: a result code, a response text, or a failure of SendCommand itself.
// Each input runs the operation blocking and through its twin, and both must end alike, in a
// value or in exactly the failure that the platform's own reads of the response predict:
// the call's code, the named failure of the result code, "FailedToParseJsonError" for a text
// that is no JSON object, or the code of the first read that fails. Nothing stays alive.
#include <cstdint>
#include <cstring>
#include <string>

#include "channel/service_error.h"
#include "comkit/hstring.h"
#include "component_harness.h"

namespace {

using namespace ABI::Windows::Data::Json;
using comkit::com_ptr;
using comkit::hstring;
using fuzzing::op;
using fuzzing::require;
using fuzzing::way;
using test_support::call_result;

// What an operation reads of its response: a member of the result object, the result object
// alone, "result" of the response itself, or nothing at all.
enum class read { number, boolean, string, object, response_number, nothing };
struct reading {
    read kind;
    std::u16string_view member;
};

reading reading_of(op o) {
    switch (o) {
        case op::GetWindowsLockdownMode: return {read::number, u"sMode"};
        case op::GetRegistrationState: return {read::number, u"registrationState"};
        case op::GetStartingPoint: return {read::number, u"startingPoint"};
        case op::GetSleepState: return {read::number, u"sleepState"};
        case op::IsCopied: return {read::boolean, u"copied"};
        case op::HasBeenInSMode: return {read::boolean, u"hasBeenInSMode"};
        case op::IsLaunched:
        case op::Launch:
        case op::LaunchUsingParameter: return {read::boolean, u"launched"};
        case op::SetKey: return {read::boolean, u"setOperationOkay"};
        case op::IsKeySkipped: return {read::boolean, u"skip"};
        case op::IsPackageInstalled: return {read::boolean, u"installed"};
        case op::GetVersion: return {read::string, u"getVersion"};
        case op::GetSubscriptions: return {read::object, u""};
        case op::SetLaunched: return {read::response_number, u"result"};
        case op::SendPackageCatalogEvent: return {read::nothing, u""};
    }
    return {read::nothing, u""};
}

struct expectation {
    HRESULT hr = S_OK;
    std::u16string message;  // the named failure's; empty for a platform code
};

// What the platform's reads of the same response say the operation must end in.
expectation predict(op o, const test_support::ScriptedAnswer& answer) {
    if (FAILED(answer.hresult)) return {answer.hresult, {}};
    if (answer.result_code != 0) return {E_FAIL, sysprops::channel::service_error_name(answer.result_code)};
    const reading r = reading_of(o);
    if (r.kind == read::nothing) return {};
    const com_ptr<IJsonObject> response = fuzzing::parse_object(answer.response);
    if (!response) return {E_FAIL, u"FailedToParseJsonError"};
    const hstring result_name(std::u16string_view(u"result"));
    if (r.kind == read::response_number) {
        double number = 0;
        return {response->GetNamedNumber(result_name.get(), &number), {}};
    }
    com_ptr<IJsonObject> result;
    if (const HRESULT hr = response->GetNamedObject(result_name.get(), result.put()); FAILED(hr)) return {hr, {}};
    const hstring member(r.member);
    switch (r.kind) {
        case read::number: {
            double number = 0;
            return {result->GetNamedNumber(member.get(), &number), {}};
        }
        case read::boolean: {
            boolean flag = 0;
            return {result->GetNamedBoolean(member.get(), &flag), {}};
        }
        case read::string: {
            hstring text;
            return {result->GetNamedString(member.get(), text.put()), {}};
        }
        default: return {};
    }
}

std::string describe(op o, way w, const call_result& got) {
    return std::string(test_support::name_of(o)) + " (" + test_support::name_of(w) + ") gave " + fuzzing::hex(got.hr) +
           " \"" + fuzzing::printable(got.message) + "\" answer " + got.answer;
}

// What an operation may end in when SendCommand itself succeeds: a value, a named failure, or
// the JSON library's code for a member that is missing or of another kind.
bool documented(HRESULT hr) {
    return hr == S_OK || hr == E_FAIL || hr == WEB_E_JSON_VALUE_NOT_FOUND || hr == E_ILLEGAL_METHOD_CALL;
}

void check(op o, way w, const call_result& got, const expectation& expected,
           const test_support::ScriptedAnswer& answer) {
    if (SUCCEEDED(answer.hresult) && !documented(got.hr)) {
        fuzzing::invariant_broken(describe(o, w, got) + ", which is no documented failure");
    }
    if (got.hr != expected.hr || (!expected.message.empty() && got.message != expected.message)) {
        fuzzing::invariant_broken(describe(o, w, got) + ", expected " + fuzzing::hex(expected.hr) + " \"" +
                                  fuzzing::printable(expected.message) + "\"");
    }
    if (FAILED(got.hr) && got.hr != E_OUTOFMEMORY) {
        require(got.message_code == got.hr, "the thread's error information names the failure");
        require(!got.message.empty(), "a failure reaches the caller with a message");
    }
    if (w == way::twin) {
        require(got.twin_returned == S_OK, "a twin returns its operation");
        const auto status = SUCCEEDED(got.hr)                               ? test_support::AsyncStatus::Completed
                            : got.hr == HRESULT_FROM_WIN32(ERROR_CANCELLED) ? test_support::AsyncStatus::Canceled
                                                                            : test_support::AsyncStatus::Error;
        require(got.status == status, "the operation's status matches its result");
        require(got.error_code == (SUCCEEDED(got.hr) ? S_OK : got.hr), "ErrorCode matches GetResults");
    }
}

std::int32_t read_int32(const std::uint8_t*& data, std::size_t& size) {
    std::uint32_t value = 0;
    const std::size_t n = size < 4 ? size : 4;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::start_component();
    return 0;
}

// Byte 0 picks the operation; byte 1 says whether SendCommand fails (bit 0) or the result code
// is not 0 (bit 1), each then read from the next four bytes, and whether the response text is
// raw UTF-16 (bit 2) rather than UTF-8; the rest is the response text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto operations = test_support::all_operations();
    const op o = operations[data[0] % operations.size()];
    const std::uint8_t flags = data[1];
    data += 2;
    size -= 2;
    test_support::ScriptedAnswer answer;
    if (flags & 1)
        answer.hresult = static_cast<HRESULT>(static_cast<std::uint32_t>(read_int32(data, size)) | 0x80000000u);
    if (flags & 1) answer.error_message = u"scripted failure";
    if (flags & 2) answer.result_code = read_int32(data, size);
    answer.response = flags & 4 ? fuzzing::units_of(data, size) : fuzzing::from_utf8(data, size);

    const fuzzing::component& component = fuzzing::start_component();
    const expectation expected = predict(o, answer);
    test_support::FakeRpcClient rpc;
    rpc.answer_by_default(answer);
    const fuzzing::live_counts before = fuzzing::live_counts::now();
    {
        const call_result blocking = call(component.helper.get(), o, way::blocking, test_support::with_text(u"fuzz"));
        check(o, way::blocking, blocking, expected, answer);
        const call_result twin = call(component.helper.get(), o, way::twin, test_support::with_text(u"fuzz"));
        check(o, way::twin, twin, expected, answer);
        require(blocking.answer == twin.answer, "the twin answers what the blocking member answers");
        require(blocking.message == twin.message, "the twin fails with the blocking member's message");
        require(rpc.calls().size() == 2, "each way sends one command");
    }
    fuzzing::require_no_leak(before, "after both calls");
    return 0;
}
