// The service's result codes: 0 is success, the rest name what went wrong.
#pragma once

#include <cstdint>

namespace sysprops::result_code {

inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t function_not_found = 0x20000001;
inline constexpr std::int32_t internal_error = 0x20000002;
inline constexpr std::int32_t failed_to_parse_json = 0x20000003;
inline constexpr std::int32_t package_not_installed = 0x20000004;
inline constexpr std::int32_t client_impersonation_failed = 0x20000005;
inline constexpr std::int32_t failed_to_persist_request = 0x20000008;
inline constexpr std::int32_t duplicate_app_package_event = 0x20000009;

}  // namespace sysprops::result_code
