#include "rpc_client_factory.h"

#include "comkit/hstring.h"
#include "comkit/shell.h"
#include "comkit/trace.h"
#include "endpoint_call.h"

namespace zvrpc {

namespace trace = comkit::trace;

HRESULT RpcClientFactory::ActivateInstance(IInspectable** instance) noexcept {
    if (!instance) return E_POINTER;
    *instance = nullptr;
    return E_NOTIMPL;  // a class of statics has no instances
}

HRESULT RpcClientFactory::Reserved() noexcept { return E_NOTIMPL; }

HRESULT RpcClientFactory::SendCommand(HSTRING endpointName, HSTRING serviceName, UINT32 commandId, HSTRING requestText,
                                      HSTRING* responseText, INT32* resultCode) noexcept {
    if (!responseText || !resultCode) return E_POINTER;
    *responseText = nullptr;
    return comkit::shell([&] {
        const auto endpoint = comkit::hstring::take_argument(endpointName);
        const auto service = comkit::hstring::take_argument(serviceName);
        const auto request = comkit::hstring::take_argument(requestText);
        if (trace::on(trace::channel::rpc)) {
            trace::line(trace::channel::rpc, "rpc client",
                        "command " + std::to_string(commandId) + " to endpoint " + trace::utf8(endpoint.view()) +
                            ", service " + trace::utf8(service.view()) + ": " + std::to_string(request.size()) +
                            " units");
        }
        command_answer answer = call_endpoint(endpoint.view(), service.view(), commandId, request.view());
        if (trace::on(trace::channel::rpc)) {
            trace::line(trace::channel::rpc, "rpc client",
                        "command " + std::to_string(commandId) + " answered: result code " +
                            std::to_string(answer.result_code) + ", " + std::to_string(answer.response.size()) +
                            " units");
        }
        comkit::hstring response(answer.response);  // an empty text is the null string
        comkit::hand_over(answer.result_code, resultCode);
        comkit::hand_over(std::move(response), responseText);
    });
}

}  // namespace zvrpc
