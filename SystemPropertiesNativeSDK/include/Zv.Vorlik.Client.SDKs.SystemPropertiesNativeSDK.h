// The published ABI of the component: what an application includes to call it. Class names,
// interface identifiers and member order are fixed; compiled callers reach members by slot.
#pragma once

#include "activation.h"
#include "winrt_async_operation.h"

inline constexpr char16_t RuntimeClass_Zv_Vorlik_Client_SDKs_SystemPropertiesNativeSDK_SystemPropertiesHelperNative[] =
    u"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.SystemPropertiesHelperNative";
inline constexpr char16_t RuntimeClass_Zv_Vorlik_Client_SDKs_SystemPropertiesNativeSDK_GetSubscriptionsResponseEx[] =
    u"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.GetSubscriptionsResponseEx";
inline constexpr char16_t
    RuntimeClass_Zv_Vorlik_Client_SDKs_SystemPropertiesNativeSDK_SystemPropertiesServiceNativeErrorsEx[] =
        u"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.SystemPropertiesServiceNativeErrorsEx";

namespace ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK {

// Results: the values that the operations produce are fixed; a number outside a table folds
// into the value noted.
enum WindowsLockdownModeNative : INT32 {
    WindowsLockdownModeNative_Disabled = 0,
    WindowsLockdownModeNative_Enabled = 1,
    WindowsLockdownModeNative_Unknown = 2,  // also every number the service sends outside the table
    WindowsLockdownModeNative_Pending = 3,
};

enum RegistrationStateNative : INT32 {
    RegistrationStateNative_NotRegistered = 0,
    RegistrationStateNative_Registering = 1,
    RegistrationStateNative_Registered = 2,
    RegistrationStateNative_Deregistered = 3,
    RegistrationStateNative_Unknown = 99,  // also every number outside the table
};

enum NavroStartingPointNative : INT32 {
    NavroStartingPointNative_Unknown = 0,  // also every number outside the table
    NavroStartingPointNative_Setup = 1,
    NavroStartingPointNative_Desktop = 2,
    NavroStartingPointNative_Application = 3,
};

// Arguments: carried to the service as numbers; any 32-bit value is passed on unchanged.
enum PackageCatalogEventNative : INT32 {
    PackageCatalogEventNative_Installing = 0,
    PackageCatalogEventNative_Installed = 1,
    PackageCatalogEventNative_Updating = 2,
    PackageCatalogEventNative_Updated = 3,
    PackageCatalogEventNative_Uninstalling = 4,
    PackageCatalogEventNative_Uninstalled = 5,
};

enum PackageCatalogEventActionNative : INT32 {
    PackageCatalogEventActionNative_None = 0,
    PackageCatalogEventActionNative_Launch = 1,
    PackageCatalogEventActionNative_Register = 2,
    PackageCatalogEventActionNative_Notify = 3,
};

struct IGetSubscriptionsResponseEx : IInspectable {
    static constexpr IID iid{0xA4D83E5B, 0x72C1, 0x5B96, {0xB3, 0xE7, 0x0F, 0x2A, 0x6C, 0x9D, 0x1E, 0x84}};
    virtual HRESULT STDMETHODCALLTYPE get_Value1(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Value1(HSTRING value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value2(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Value2(HSTRING value) = 0;
};

// The runtime class as a type argument of IAsyncOperation; its ABI form is the default interface.
struct GetSubscriptionsResponseEx;

}  // namespace ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK

namespace winrt_signature {

#define SYSPROPS_ENUM_TRAITS(Name)                                                                  \
    template <>                                                                                     \
    struct traits<ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK::Name> {                 \
        using abi_type = ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK::Name;            \
        static constexpr auto signature =                                                           \
            enum_signature(fixed_string{"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK." #Name}); \
    };
SYSPROPS_ENUM_TRAITS(WindowsLockdownModeNative)
SYSPROPS_ENUM_TRAITS(RegistrationStateNative)
SYSPROPS_ENUM_TRAITS(NavroStartingPointNative)
SYSPROPS_ENUM_TRAITS(PackageCatalogEventNative)
SYSPROPS_ENUM_TRAITS(PackageCatalogEventActionNative)
#undef SYSPROPS_ENUM_TRAITS

template <>
struct traits<ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK::GetSubscriptionsResponseEx> {
    using abi_type = ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK::IGetSubscriptionsResponseEx*;
    static constexpr auto signature = runtime_class_signature(
        fixed_string{"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.GetSubscriptionsResponseEx"},
        ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK::IGetSubscriptionsResponseEx::iid);
};

}  // namespace winrt_signature

namespace ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK {

using ABI::Windows::Foundation::IAsyncOperation;

struct ISystemPropertiesHelperNative : IInspectable {
    static constexpr IID iid{0x1C7F9A24, 0xE6B3, 0x5F41, {0x8D, 0x02, 0x9B, 0x5C, 0x3E, 0x7A, 0x4F, 0x18}};
};

// Slots 6 to 37. Within a pair the twin comes first, except at slots 12 and 34.
struct ISystemPropertiesHelperNativeStatics : IInspectable {
    static constexpr IID iid{0x6B2E41C7, 0x3A95, 0x5D08, {0x9F, 0x4C, 0x27, 0xE1, 0xB0, 0xD8, 0x5A, 0x63}};
    virtual HRESULT STDMETHODCALLTYPE
    GetWindowsLockdownModeAsync(IAsyncOperation<WindowsLockdownModeNative>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWindowsLockdownMode(WindowsLockdownModeNative* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsCopiedAsync(IAsyncOperation<bool>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsCopied(boolean* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE HasBeenInSModeAsync(IAsyncOperation<bool>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE HasBeenInSMode(boolean* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRegistrationState(RegistrationStateNative* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetRegistrationStateAsync(IAsyncOperation<RegistrationStateNative>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetKeyAsync(HSTRING keyName, IAsyncOperation<bool>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetKey(HSTRING keyName, boolean* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsKeySkippedAsync(HSTRING keyName, IAsyncOperation<bool>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsKeySkipped(HSTRING keyName, boolean* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPackageInstalledAsync(HSTRING packageFamilyName,
                                                              IAsyncOperation<bool>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPackageInstalled(HSTRING packageFamilyName, boolean* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStartingPointAsync(IAsyncOperation<NavroStartingPointNative>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStartingPoint(NavroStartingPointNative* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsLaunchedAsync(IAsyncOperation<bool>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsLaunched(boolean* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE LaunchUsingParameterAsync(HSTRING parameter,
                                                                IAsyncOperation<bool>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE LaunchUsingParameter(HSTRING parameter, boolean* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE LaunchAsync(IAsyncOperation<bool>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE Launch(boolean* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLaunchedAsync(boolean launched, IAsyncOperation<INT32>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLaunched(boolean launched, INT32* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetSubscriptionsAsync(IAsyncOperation<GetSubscriptionsResponseEx>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSubscriptions(IGetSubscriptionsResponseEx** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSleepStateAsync(IAsyncOperation<UINT32>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSleepState(UINT32* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVersion(HSTRING* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVersionAsync(IAsyncOperation<HSTRING>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendPackageCatalogEventAsync(PackageCatalogEventNative catalogEvent,
                                                                   PackageCatalogEventActionNative catalogAction,
                                                                   HSTRING packageFamilyName, HSTRING path,
                                                                   HSTRING arguments,
                                                                   IAsyncOperation<INT32>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendPackageCatalogEvent(PackageCatalogEventNative catalogEvent,
                                                              PackageCatalogEventActionNative catalogAction,
                                                              HSTRING packageFamilyName, HSTRING path,
                                                              HSTRING arguments, INT32* result) = 0;
};

struct ISystemPropertiesServiceNativeErrorsEx : IInspectable {
    static constexpr IID iid{0xE5920BD3, 0x8F16, 0x5C4E, {0xB7, 0xA1, 0x3C, 0x6D, 0x08, 0xF9, 0x4E, 0x2A}};
};

// Slot 6 names result code 0; slot 6 + n names code 0x20000000 + n.
struct ISystemPropertiesServiceNativeErrorsExStatics : IInspectable {
    static constexpr IID iid{0xB81F4C07, 0x2E9D, 0x5A63, {0x9C, 0x4B, 0xD0, 0x7E, 0x15, 0xA2, 0x68, 0x3F}};
    virtual HRESULT STDMETHODCALLTYPE get_Success(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FunctionNotFoundError(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InternalError(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FailedToParseJsonError(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PackageNotInstalledError(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ClientImpersonationFailedError(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AppPackageEventNotSupportedError(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AppPackageEventCommandNotSupportedError(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FailedToPersistRequestError(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DuplicateAppPackageEventError(HSTRING* value) = 0;
};

}  // namespace ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK
