// The constants of the command exchange: where commands go, and the names they carry.
#pragma once

#include "string_constant.h"
#include "wire/member_names.h"

namespace sysprops::channel {

extern const string_constant endpoint_name;  // "ZVSysInfoRpcEndpoint"
extern const string_constant service_name;   // "SystemPropertiesService"
extern const string_constant empty_request;  // "{}", the request of every command without arguments

// Classes whose factories the exchange uses.
extern const string_constant rpc_client_class;   // "ZVRpcClient_Native.RpcClient"
extern const string_constant json_object_class;  // "Windows.Data.Json.JsonObject"
extern const string_constant json_value_class;   // "Windows.Data.Json.JsonValue"

// The JSON member names of the wire, one handle each under the wire's own name.
namespace member {
#define SYSPROPS_CHANNEL_MEMBER(name) extern const string_constant name;
SYSPROPS_WIRE_MEMBERS(SYSPROPS_CHANNEL_MEMBER)
#undef SYSPROPS_CHANNEL_MEMBER
}  // namespace member

}  // namespace sysprops::channel
