#include "exchange.h"

#include <string>

#include "ZVRpcClient_Native.h"
#include "comkit/failure.h"
#include "comkit/trace.h"
#include "constants.h"
#include "factory_cache.h"
#include "service_error.h"

namespace sysprops::channel {

using ABI::Windows::Data::Json::IJsonObjectStatics;
using ABI::ZVRpcClient_Native::IRpcClientStatics;
using comkit::check;
namespace trace = comkit::trace;

namespace {

// The trace lines, written apart from the exchange so that a call without the trace carries
// none of their text handling.
[[gnu::cold, gnu::noinline]] void trace_command(UINT32 commandId, HSTRING requestText) noexcept {
    try {
        trace::line(trace::channel::rpc, "component",
                    "command " + std::to_string(commandId) + " to " + trace::utf8(endpoint_name.get()) + "/" +
                        trace::utf8(service_name.get()) + ": " + trace::utf8(requestText));
    } catch (...) {}
}

[[gnu::cold, gnu::noinline]] void trace_answer(UINT32 commandId, INT32 resultCode, HSTRING response) noexcept {
    try {
        trace::line(trace::channel::rpc, "component",
                    "command " + std::to_string(commandId) + " answered: result code " + std::to_string(resultCode) +
                        ", " + trace::utf8(response));
    } catch (...) {}
}

[[gnu::cold, gnu::noinline]] void trace_parse(bool parsed) noexcept {
    trace::line(trace::channel::json, "component", parsed ? "response parsed" : "response is no JSON object");
}

}  // namespace

comkit::hstring call(UINT32 commandId, HSTRING requestText) {
    return rpc_client_statics_slot.use<IRpcClientStatics>([&](IRpcClientStatics* rpc) {
        comkit::hstring response;
        INT32 resultCode = 0;
        if (trace::on(trace::channel::rpc)) [[unlikely]]
            trace_command(commandId, requestText);
        check(rpc->SendCommand(endpoint_name.get(), service_name.get(), commandId, requestText, response.put(),
                               &resultCode));
        if (trace::on(trace::channel::rpc)) [[unlikely]]
            trace_answer(commandId, resultCode, response.get());
        if (resultCode != 0) ThrowServiceError(resultCode);  // the response goes unread
        return response;
    });
}

comkit::com_ptr<IJsonObject> parse(const comkit::hstring& responseText) {
    return json_object_statics_slot.use<IJsonObjectStatics>([&](IJsonObjectStatics* statics) {
        comkit::com_ptr<IJsonObject> response;
        boolean parsed = 0;
        check(statics->TryParse(responseText.get(), response.put(), &parsed));
        if (trace::on(trace::channel::json)) [[unlikely]]
            trace_parse(parsed && response);
        if (!parsed || !response) ThrowServiceError(FailedToParseJsonCode);
        return response;
    });
}

comkit::com_ptr<IJsonObject> open(IJsonObject* response) { return named_object(response, member::result.get()); }

comkit::com_ptr<IJsonObject> SendServiceCommand(UINT32 commandId, HSTRING requestText) {
    const comkit::hstring responseText = call(commandId, requestText);
    const comkit::com_ptr<IJsonObject> response = parse(responseText);
    return open(response.get());
}

}  // namespace sysprops::channel
