// The contract between the component and the service: the id of each command, and the result
// codes with their error names. Both sides build on this one header; the tests keep their own
// tables on purpose, so that a wrong entry here cannot pass for right.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sysprops::wire {

namespace command_id {
inline constexpr std::uint32_t GetWindowsLockdownMode = 0;
inline constexpr std::uint32_t GetRegistrationState = 2;
inline constexpr std::uint32_t SetKey = 3;
inline constexpr std::uint32_t HasBeenInSMode = 4;
inline constexpr std::uint32_t IsKeySkipped = 5;
inline constexpr std::uint32_t IsPackageInstalled = 6;
inline constexpr std::uint32_t SendPackageCatalogEvent = 7;
inline constexpr std::uint32_t IsCopied = 8;
inline constexpr std::uint32_t GetStartingPoint = 10;
inline constexpr std::uint32_t IsLaunched = 11;
inline constexpr std::uint32_t SetLaunched = 13;
inline constexpr std::uint32_t Launch = 17;  // with a parameter or without
inline constexpr std::uint32_t GetSubscriptions = 20;
inline constexpr std::uint32_t GetSleepState = 21;
inline constexpr std::uint32_t GetVersion = 22;
}  // namespace command_id

inline constexpr std::uint32_t every_command_id[] = {
    command_id::GetWindowsLockdownMode, command_id::GetRegistrationState, command_id::SetKey,
    command_id::HasBeenInSMode,         command_id::IsKeySkipped,         command_id::IsPackageInstalled,
    command_id::SendPackageCatalogEvent, command_id::IsCopied,            command_id::GetStartingPoint,
    command_id::IsLaunched,             command_id::SetLaunched,          command_id::Launch,
    command_id::GetSubscriptions,       command_id::GetSleepState,        command_id::GetVersion,
};

namespace result_code {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t function_not_found = 0x20000001;
inline constexpr std::int32_t internal_error = 0x20000002;
inline constexpr std::int32_t failed_to_parse_json = 0x20000003;
inline constexpr std::int32_t package_not_installed = 0x20000004;
inline constexpr std::int32_t client_impersonation_failed = 0x20000005;
inline constexpr std::int32_t app_package_event_not_supported = 0x20000006;
inline constexpr std::int32_t app_package_event_command_not_supported = 0x20000007;
inline constexpr std::int32_t failed_to_persist_request = 0x20000008;
inline constexpr std::int32_t duplicate_app_package_event = 0x20000009;
}  // namespace result_code

struct named_result {
    std::int32_t code;
    std::u16string_view name;
};

// In the order of the error-names class's getters.
inline constexpr named_result named_results[] = {
    {result_code::success, u"Success"},
    {result_code::function_not_found, u"FunctionNotFoundError"},
    {result_code::internal_error, u"InternalError"},
    {result_code::failed_to_parse_json, u"FailedToParseJsonError"},
    {result_code::package_not_installed, u"PackageNotInstalledError"},
    {result_code::client_impersonation_failed, u"ClientImpersonationFailedError"},
    {result_code::app_package_event_not_supported, u"AppPackageEventNotSupportedError"},
    {result_code::app_package_event_command_not_supported, u"AppPackageEventCommandNotSupportedError"},
    {result_code::failed_to_persist_request, u"FailedToPersistRequestError"},
    {result_code::duplicate_app_package_event, u"DuplicateAppPackageEventError"},
};

inline constexpr std::optional<std::u16string_view> error_name(std::int32_t code) noexcept {
    for (const named_result& row : named_results) {
        if (row.code == code) return row.name;
    }
    return std::nullopt;
}

}  // namespace sysprops::wire
