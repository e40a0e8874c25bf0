#include "constants.h"

namespace sysprops::channel {

const string_constant endpoint_name{u"ZVSysInfoRpcEndpoint"};
const string_constant service_name{u"SystemPropertiesService"};
const string_constant empty_request{u"{}"};

const string_constant rpc_client_class{u"ZVRpcClient_Native.RpcClient"};
// Serves two factory slots: one activates the class for IActivationFactory to create empty
// objects, the other for the statics that parse text.
const string_constant json_object_class{u"Windows.Data.Json.JsonObject"};
const string_constant json_value_class{u"Windows.Data.Json.JsonValue"};

namespace member {
#define SYSPROPS_CHANNEL_MEMBER(name) const string_constant name{wire::member::name};
SYSPROPS_WIRE_MEMBERS(SYSPROPS_CHANNEL_MEMBER)
#undef SYSPROPS_CHANNEL_MEMBER
}  // namespace member

}  // namespace sysprops::channel
