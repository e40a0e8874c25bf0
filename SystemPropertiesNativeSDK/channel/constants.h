// The constants of the command exchange: where commands go, and the names they carry.
#pragma once

#include "string_constant.h"

namespace sysprops::channel {

extern const string_constant endpoint_name;  // "ZVSysInfoRpcEndpoint"
extern const string_constant service_name;   // "SystemPropertiesService"
extern const string_constant empty_request;  // "{}", the request of every command without arguments

// Classes whose factories the exchange uses.
extern const string_constant rpc_client_class;   // "ZVRpcClient_Native.RpcClient"
extern const string_constant json_object_class;  // "Windows.Data.Json.JsonObject"
extern const string_constant json_value_class;   // "Windows.Data.Json.JsonValue"

// JSON member names.
namespace member {
extern const string_constant result;
extern const string_constant sMode;
extern const string_constant registrationState;
extern const string_constant startingPoint;
extern const string_constant sleepState;
extern const string_constant copied;
extern const string_constant hasBeenInSMode;
extern const string_constant launched;
extern const string_constant keyName;
extern const string_constant setOperationOkay;
extern const string_constant skip;
extern const string_constant packageFamilyName;
extern const string_constant installed;
extern const string_constant parameter;
extern const string_constant catalogEvent;
extern const string_constant catalogAction;
extern const string_constant catalogActionParams;
extern const string_constant path;
extern const string_constant arguments;
extern const string_constant getVersion;
}  // namespace member

}  // namespace sysprops::channel
