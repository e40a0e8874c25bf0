#include "channel/constants.h"
#include "channel/exchange.h"
#include "fold.h"
#include "number_conversion.h"
#include "operations.h"
#include "wire/command_catalog.h"

namespace sysprops::operations {
namespace {

double read_state(UINT32 commandId, const channel::string_constant& member) {
    const auto result = channel::SendServiceCommand(commandId, channel::empty_request.get());
    return channel::named_number(result.get(), member.get());
}

// Unknown stands for every other number; it is neither the last enumerator of the lockdown
// mode (Pending is) nor of the starting point (it is the first).
constexpr fold_table<WindowsLockdownModeNative, 3> lockdown_modes{
    {WindowsLockdownModeNative_Disabled, WindowsLockdownModeNative_Enabled, WindowsLockdownModeNative_Pending},
    WindowsLockdownModeNative_Unknown};

constexpr fold_table<RegistrationStateNative, 4> registration_states{
    {RegistrationStateNative_NotRegistered, RegistrationStateNative_Registering, RegistrationStateNative_Registered,
     RegistrationStateNative_Deregistered},
    RegistrationStateNative_Unknown};

constexpr fold_table<NavroStartingPointNative, 3> starting_points{
    {NavroStartingPointNative_Setup, NavroStartingPointNative_Desktop, NavroStartingPointNative_Application},
    NavroStartingPointNative_Unknown};

}  // namespace

WindowsLockdownModeNative GetWindowsLockdownMode() {
    return fold(read_state(wire::command_id::GetWindowsLockdownMode, channel::member::sMode), lockdown_modes);
}

RegistrationStateNative GetRegistrationState() {
    return fold(read_state(wire::command_id::GetRegistrationState, channel::member::registrationState),
                registration_states);
}

NavroStartingPointNative GetStartingPoint() {
    return fold(read_state(wire::command_id::GetStartingPoint, channel::member::startingPoint), starting_points);
}

// The 32 bits of the truncated number, unchanged: -1 gives 4294967295.
UINT32 GetSleepState() {
    return static_cast<UINT32>(
        truncate_to_int32(read_state(wire::command_id::GetSleepState, channel::member::sleepState)));
}

}  // namespace sysprops::operations
