/*
 * Defines the names that the exchange passes to platform calls, as string constants whose HSTRING
 * handles are made over the literals when the module loads. The factory slots only bind references
 * to the class names while they are constructed and read the handle at first use, so the order in
 * which the two source files initialise does not matter.
 */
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
// The member that SendServiceCommand opens in a parsed response; a response without it fails.
const string_constant result{u"result"};
const string_constant sMode{u"sMode"};
const string_constant registrationState{u"registrationState"};
const string_constant startingPoint{u"startingPoint"};
const string_constant sleepState{u"sleepState"};
const string_constant copied{u"copied"};
const string_constant hasBeenInSMode{u"hasBeenInSMode"};
const string_constant launched{u"launched"};
const string_constant keyName{u"keyName"};
const string_constant setOperationOkay{u"setOperationOkay"};
const string_constant skip{u"skip"};
const string_constant packageFamilyName{u"packageFamilyName"};
const string_constant installed{u"installed"};
const string_constant parameter{u"parameter"};
const string_constant catalogEvent{u"catalogEvent"};
const string_constant catalogAction{u"catalogAction"};
const string_constant catalogActionParams{u"catalogActionParams"};
const string_constant path{u"path"};
const string_constant arguments{u"arguments"};
const string_constant getVersion{u"getVersion"};
}  // namespace member

}  // namespace sysprops::channel
