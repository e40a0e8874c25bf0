"""What the component and the RPC client publish: the one description from which the build
writes both .winmd files, and against which the tests check the ABI headers member by member.

Members are listed in slot order (after IUnknown's and IInspectable's six). Parameter and
result names are those of the headers.
"""
from winmd.model import Enum, Interface, Namespace, Param, RuntimeClass, getter, method, setter, twin

S = "String"
B = "Boolean"

ERROR_NAMES = (
    "Success",
    "FunctionNotFoundError",
    "InternalError",
    "FailedToParseJsonError",
    "PackageNotInstalledError",
    "ClientImpersonationFailedError",
    "AppPackageEventNotSupportedError",
    "AppPackageEventCommandNotSupportedError",
    "FailedToPersistRequestError",
    "DuplicateAppPackageEventError",
)

CATALOG_PARAMS = (
    Param("catalogEvent", "PackageCatalogEventNative"),
    Param("catalogAction", "PackageCatalogEventActionNative"),
    Param("packageFamilyName", S),
    Param("path", S),
    Param("arguments", S),
)

SYSTEM_PROPERTIES = Namespace(
    "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK",
    (
        Enum("WindowsLockdownModeNative", (("Disabled", 0), ("Enabled", 1), ("Unknown", 2), ("Pending", 3))),
        Enum("RegistrationStateNative",
             (("NotRegistered", 0), ("Registering", 1), ("Registered", 2), ("Deregistered", 3), ("Unknown", 99))),
        Enum("NavroStartingPointNative", (("Unknown", 0), ("Setup", 1), ("Desktop", 2), ("Application", 3))),
        Enum("PackageCatalogEventNative",
             (("Installing", 0), ("Installed", 1), ("Updating", 2), ("Updated", 3), ("Uninstalling", 4),
              ("Uninstalled", 5))),
        Enum("PackageCatalogEventActionNative", (("None", 0), ("Launch", 1), ("Register", 2), ("Notify", 3))),

        Interface("IGetSubscriptionsResponseEx", "A4D83E5B-72C1-5B96-B3E7-0F2A6C9D1E84",
                  exclusive_to="GetSubscriptionsResponseEx",
                  methods=(getter("Value1", S), setter("Value1", S), getter("Value2", S), setter("Value2", S))),
        Interface("ISystemPropertiesHelperNative", "1C7F9A24-E6B3-5F41-8D02-9B5C3E7A4F18",
                  exclusive_to="SystemPropertiesHelperNative"),
        # Within a pair the twin comes first, except for GetRegistrationState and GetVersion.
        Interface("ISystemPropertiesHelperNativeStatics", "6B2E41C7-3A95-5D08-9F4C-27E1B0D85A63",
                  exclusive_to="SystemPropertiesHelperNative",
                  methods=(
                      twin("GetWindowsLockdownModeAsync", "WindowsLockdownModeNative"),
                      method("GetWindowsLockdownMode", "WindowsLockdownModeNative"),
                      twin("IsCopiedAsync", B),
                      method("IsCopied", B),
                      twin("HasBeenInSModeAsync", B),
                      method("HasBeenInSMode", B),
                      method("GetRegistrationState", "RegistrationStateNative"),
                      twin("GetRegistrationStateAsync", "RegistrationStateNative"),
                      twin("SetKeyAsync", B, Param("keyName", S)),
                      method("SetKey", B, Param("keyName", S)),
                      twin("IsKeySkippedAsync", B, Param("keyName", S)),
                      method("IsKeySkipped", B, Param("keyName", S)),
                      twin("IsPackageInstalledAsync", B, Param("packageFamilyName", S)),
                      method("IsPackageInstalled", B, Param("packageFamilyName", S)),
                      twin("GetStartingPointAsync", "NavroStartingPointNative"),
                      method("GetStartingPoint", "NavroStartingPointNative"),
                      twin("IsLaunchedAsync", B),
                      method("IsLaunched", B),
                      twin("LaunchUsingParameterAsync", B, Param("parameter", S)),
                      method("LaunchUsingParameter", B, Param("parameter", S)),
                      twin("LaunchAsync", B),
                      method("Launch", B),
                      twin("SetLaunchedAsync", "Int32", Param("launched", B)),
                      method("SetLaunched", "Int32", Param("launched", B)),
                      twin("GetSubscriptionsAsync", "GetSubscriptionsResponseEx"),
                      method("GetSubscriptions", "GetSubscriptionsResponseEx"),
                      twin("GetSleepStateAsync", "UInt32"),
                      method("GetSleepState", "UInt32"),
                      method("GetVersion", S),
                      twin("GetVersionAsync", S),
                      twin("SendPackageCatalogEventAsync", "Int32", *CATALOG_PARAMS),
                      method("SendPackageCatalogEvent", "Int32", *CATALOG_PARAMS),
                  )),
        Interface("ISystemPropertiesServiceNativeErrorsEx", "E5920BD3-8F16-5C4E-B7A1-3C6D08F94E2A",
                  exclusive_to="SystemPropertiesServiceNativeErrorsEx"),
        # One getter per result code, in code order: Success is code 0.
        Interface("ISystemPropertiesServiceNativeErrorsExStatics", "B81F4C07-2E9D-5A63-9C4B-D07E15A2683F",
                  exclusive_to="SystemPropertiesServiceNativeErrorsEx",
                  methods=tuple(getter(name, S) for name in ERROR_NAMES)),

        RuntimeClass("GetSubscriptionsResponseEx", default_interface="IGetSubscriptionsResponseEx",
                     activatable=True),
        RuntimeClass("SystemPropertiesHelperNative", default_interface="ISystemPropertiesHelperNative",
                     activatable=True, statics=("ISystemPropertiesHelperNativeStatics",)),
        RuntimeClass("SystemPropertiesServiceNativeErrorsEx", default_interface="ISystemPropertiesServiceNativeErrorsEx",
                     activatable=True, statics=("ISystemPropertiesServiceNativeErrorsExStatics",)),
    ),
)

RPC_CLIENT = Namespace(
    "ZVRpcClient_Native",
    (
        Interface("IRpcClientStatics", "3D7A0E62-C54B-5F19-A8D6-41E2B97C0F53", exclusive_to="RpcClient",
                  methods=(
                      # Kept for the RPC client's own use; it answers E_NOTIMPL.
                      method("Reserved", None),
                      method("SendCommand", "Int32", Param("endpointName", S), Param("serviceName", S),
                             Param("commandId", "UInt32"), Param("requestText", S),
                             Param("responseText", S, out=True), result_name="resultCode"),
                  )),
        # Statics only: its factory makes no instances.
        RuntimeClass("RpcClient", statics=("IRpcClientStatics",)),
    ),
)

NAMESPACES = (SYSTEM_PROPERTIES, RPC_CLIENT)
