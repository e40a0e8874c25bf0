#include "rpc_caller.h"

#include <mutex>
#include <stdexcept>

#include "comkit/hstring.h"
#include "roapi.h"
#include "send_command_slot.h"
#include "thread_error.h"

namespace transport_test {
namespace {

void join_mta_once() {
    static std::once_flag joined;
    // If the lambda throws, the flag stays unset and the next caller tries again.
    std::call_once(joined, [] {
        CO_MTA_USAGE_COOKIE cookie = nullptr;  // kept for the life of the test process
        if (FAILED(CoIncrementMTAUsage(&cookie))) throw std::runtime_error("CoIncrementMTAUsage failed");
    });
}

}  // namespace

rpc_caller::rpc_caller() {
    join_mta_once();
    const comkit::hstring name(RuntimeClass_ZVRpcClient_Native_RpcClient);
    const HRESULT hr = RoGetActivationFactory(name.get(), comkit::iid_of<ABI::ZVRpcClient_Native::IRpcClientStatics>(),
                                              m_statics.put_void());
    if (FAILED(hr)) throw std::runtime_error("RoGetActivationFactory of the RPC client failed: " + std::to_string(hr));
}

call_outcome rpc_caller::send(std::uint32_t command_id, std::u16string_view request, std::u16string_view endpoint_name,
                              std::u16string_view service_name) const {
    const comkit::hstring endpoint_text(endpoint_name), service_text(service_name), request_text(request);

    call_outcome outcome;
    comkit::hstring response;
    INT32 code = 0x7EEEEEEE;  // must be overwritten on success
    outcome.hr = test_support::send_command_by_slot(m_statics.get(), endpoint_text.get(), service_text.get(),
                                                    command_id, request_text.get(), response.put(), &code);
    if (FAILED(outcome.hr)) {
        outcome.message = test_support::take_thread_error().message;
        outcome.response_is_null = response.empty();
        return outcome;
    }
    outcome.result_code = code;
    outcome.response_is_null = response.get() == nullptr;
    outcome.response = std::u16string(response.view());
    return outcome;
}

std::string utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            out += "\\u" + std::to_string(static_cast<unsigned>(c));  // enough to read a failure
    }
    return out;
}

}  // namespace transport_test
