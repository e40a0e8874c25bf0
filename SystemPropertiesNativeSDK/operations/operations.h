// The sixteen operation bodies of SystemPropertiesHelperNative. Each sends exactly one command
// and either returns its value or throws the failure that the boundary converts.
#pragma once

#include "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h"
#include "comkit/com_ptr.h"
#include "comkit/hstring.h"

namespace sysprops::operations {

using namespace ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK;

// Enumerated states: a number of the result object, folded into its result type.
WindowsLockdownModeNative GetWindowsLockdownMode();
RegistrationStateNative GetRegistrationState();
NavroStartingPointNative GetStartingPoint();
UINT32 GetSleepState();

// Flags: a boolean of the result object, as it is.
bool IsCopied();
bool HasBeenInSMode();
bool IsLaunched();
bool Launch();

// Keyed requests: one string member in the request, a boolean back.
bool SetKey(const comkit::hstring& keyName);
bool IsKeySkipped(const comkit::hstring& keyName);
bool IsPackageInstalled(const comkit::hstring& packageFamilyName);
bool LaunchUsingParameter(const comkit::hstring& parameter);

// Package catalog event and launch flag: stop the exchange before its end.
INT32 SendPackageCatalogEvent(PackageCatalogEventNative catalogEvent, PackageCatalogEventActionNative catalogAction,
                              const comkit::hstring& packageFamilyName, const comkit::hstring& path,
                              const comkit::hstring& arguments);
INT32 SetLaunched(bool launched);

// Version and subscriptions.
comkit::hstring GetVersion();
comkit::com_ptr<IGetSubscriptionsResponseEx> GetSubscriptions();

}  // namespace sysprops::operations
