#include "channel/constants.h"
#include "channel/exchange.h"
#include "operations.h"
#include "wire/command_catalog.h"

namespace sysprops::operations {

comkit::hstring GetVersion() {
    const auto result = channel::SendServiceCommand(wire::command_id::GetVersion, channel::empty_request.get());
    return channel::named_string(result.get(), channel::member::getVersion.get());
}

// The command is sent and its answer checked, but the result object is not read: the answer
// is always the empty reference.
comkit::com_ptr<IGetSubscriptionsResponseEx> GetSubscriptions() {
    channel::SendServiceCommand(wire::command_id::GetSubscriptions, channel::empty_request.get());
    return nullptr;
}

}  // namespace sysprops::operations
