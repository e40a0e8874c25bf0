// What the end-to-end benchmarks (Linux and Windows) call through: the statics they activate,
// the endpoint, service and command of IsCopied, and how a failed step ends the run.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ZVRpcClient_Native.h"
#include "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h"
#include "wire/command_catalog.h"

namespace bench {

using rpc_statics = ABI::ZVRpcClient_Native::IRpcClientStatics;
using helper_statics = ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK::ISystemPropertiesHelperNativeStatics;

inline constexpr std::u16string_view endpoint = u"ZVSysInfoRpcEndpoint";
inline constexpr std::u16string_view service = u"SystemPropertiesService";
inline constexpr std::uint32_t is_copied_command = sysprops::wire::command_id::IsCopied;

inline void check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(hr));
}

}  // namespace bench
