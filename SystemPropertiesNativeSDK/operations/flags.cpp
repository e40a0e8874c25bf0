#include "channel/constants.h"
#include "channel/exchange.h"
#include "operations.h"
#include "wire/command_catalog.h"

namespace sysprops::operations {
namespace {

bool read_flag(UINT32 commandId, const channel::string_constant& member) {
    const auto result = channel::SendServiceCommand(commandId, channel::empty_request.get());
    return channel::named_boolean(result.get(), member.get());
}

}  // namespace

bool IsCopied() { return read_flag(wire::command_id::IsCopied, channel::member::copied); }
bool HasBeenInSMode() { return read_flag(wire::command_id::HasBeenInSMode, channel::member::hasBeenInSMode); }
bool IsLaunched() { return read_flag(wire::command_id::IsLaunched, channel::member::launched); }
// The command of LaunchUsingParameter, without a parameter.
bool Launch() { return read_flag(wire::command_id::Launch, channel::member::launched); }

}  // namespace sysprops::operations
