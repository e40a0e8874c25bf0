#include "channel/constants.h"
#include "channel/exchange.h"
#include "number_conversion.h"
#include "operations.h"
#include "wire/command_catalog.h"

namespace sysprops::operations {
namespace {

double read_state(UINT32 commandId, const channel::string_constant& member) {
    const auto result = channel::SendServiceCommand(commandId, channel::empty_request.get());
    return channel::named_number(result.get(), member.get());
}

}  // namespace

// Exact comparisons in table order; every other number takes the last row.
WindowsLockdownModeNative GetWindowsLockdownMode() {
    const double number = read_state(wire::command_id::GetWindowsLockdownMode, channel::member::sMode);
    if (number == 0) return WindowsLockdownModeNative_Disabled;
    if (number == 1) return WindowsLockdownModeNative_Enabled;
    if (number == 3) return WindowsLockdownModeNative_Pending;
    return WindowsLockdownModeNative_Unknown;
}

RegistrationStateNative GetRegistrationState() {
    const double number = read_state(wire::command_id::GetRegistrationState, channel::member::registrationState);
    if (number == 0) return RegistrationStateNative_NotRegistered;
    if (number == 1) return RegistrationStateNative_Registering;
    if (number == 2) return RegistrationStateNative_Registered;
    if (number == 3) return RegistrationStateNative_Deregistered;
    return RegistrationStateNative_Unknown;
}

NavroStartingPointNative GetStartingPoint() {
    const double number = read_state(wire::command_id::GetStartingPoint, channel::member::startingPoint);
    if (number == 1) return NavroStartingPointNative_Setup;
    if (number == 2) return NavroStartingPointNative_Desktop;
    if (number == 3) return NavroStartingPointNative_Application;
    return NavroStartingPointNative_Unknown;
}

// The 32 bits of the truncated number, unchanged: -1 gives 4294967295.
UINT32 GetSleepState() {
    return static_cast<UINT32>(truncate_to_int32(read_state(wire::command_id::GetSleepState, channel::member::sleepState)));
}

}  // namespace sysprops::operations
