#include "channel/constants.h"
#include "channel/exchange.h"
#include "operations.h"
#include "wire/command_catalog.h"

namespace sysprops::operations {
namespace {

// The argument goes in unchanged, as the one string member of the request.
bool ask_with(UINT32 commandId, const channel::string_constant& requestMember, const comkit::hstring& argument,
              const channel::string_constant& resultMember) {
    channel::request_object request;
    request.set_string(requestMember.get(), argument);
    // requestText owns the string behind the raw handle, so it has to live until the exchange
    // returns.
    const comkit::hstring requestText = request.stringify();
    const auto result = channel::SendServiceCommand(commandId, requestText.get());
    return channel::named_boolean(result.get(), resultMember.get());
}

}  // namespace

bool SetKey(const comkit::hstring& keyName) {
    return ask_with(wire::command_id::SetKey, channel::member::keyName, keyName, channel::member::setOperationOkay);
}

bool IsKeySkipped(const comkit::hstring& keyName) {
    return ask_with(wire::command_id::IsKeySkipped, channel::member::keyName, keyName, channel::member::skip);
}

bool IsPackageInstalled(const comkit::hstring& packageFamilyName) {
    return ask_with(wire::command_id::IsPackageInstalled, channel::member::packageFamilyName, packageFamilyName,
                    channel::member::installed);
}

bool LaunchUsingParameter(const comkit::hstring& parameter) {
    return ask_with(wire::command_id::Launch, channel::member::parameter, parameter, channel::member::launched);
}

}  // namespace sysprops::operations
