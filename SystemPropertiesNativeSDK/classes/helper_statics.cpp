#include "helper_statics.h"

#include "comkit/activate_instance.h"
#include "operations/member_shells.h"
#include "operations/operations.h"

namespace sysprops::operations {
namespace {

struct HelperInstance final
    : comkit::implements<HelperInstance, ISystemPropertiesHelperNative, comkit::with_weak_references> {
    static constexpr std::u16string_view class_name = helper_class;
};

// The member order is the published slot order.
struct HelperStatics final
    : comkit::implements<HelperStatics, IActivationFactory, ISystemPropertiesHelperNativeStatics> {
    static constexpr std::u16string_view class_name = helper_class;

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override {
        return comkit::activate_instance<HelperInstance, ISystemPropertiesHelperNative>(instance);
    }

    // 6, 7
    HRESULT STDMETHODCALLTYPE
    GetWindowsLockdownModeAsync(IAsyncOperation<WindowsLockdownModeNative>** operation) noexcept override {
        return call_twin<&operations::GetWindowsLockdownMode>(operation);
    }
    HRESULT STDMETHODCALLTYPE GetWindowsLockdownMode(WindowsLockdownModeNative* result) noexcept override {
        return call_blocking<&operations::GetWindowsLockdownMode>(result);
    }
    // 8, 9
    HRESULT STDMETHODCALLTYPE IsCopiedAsync(IAsyncOperation<bool>** operation) noexcept override {
        return call_twin<&operations::IsCopied>(operation);
    }
    HRESULT STDMETHODCALLTYPE IsCopied(boolean* result) noexcept override {
        return call_blocking<&operations::IsCopied>(result);
    }
    // 10, 11
    HRESULT STDMETHODCALLTYPE HasBeenInSModeAsync(IAsyncOperation<bool>** operation) noexcept override {
        return call_twin<&operations::HasBeenInSMode>(operation);
    }
    HRESULT STDMETHODCALLTYPE HasBeenInSMode(boolean* result) noexcept override {
        return call_blocking<&operations::HasBeenInSMode>(result);
    }
    // 12, 13: the blocking member first
    HRESULT STDMETHODCALLTYPE GetRegistrationState(RegistrationStateNative* result) noexcept override {
        return call_blocking<&operations::GetRegistrationState>(result);
    }
    HRESULT STDMETHODCALLTYPE
    GetRegistrationStateAsync(IAsyncOperation<RegistrationStateNative>** operation) noexcept override {
        return call_twin<&operations::GetRegistrationState>(operation);
    }
    // 14, 15
    HRESULT STDMETHODCALLTYPE SetKeyAsync(HSTRING keyName, IAsyncOperation<bool>** operation) noexcept override {
        return call_twin<&operations::SetKey>(operation, keyName);
    }
    HRESULT STDMETHODCALLTYPE SetKey(HSTRING keyName, boolean* result) noexcept override {
        return call_blocking<&operations::SetKey>(result, keyName);
    }
    // 16, 17
    HRESULT STDMETHODCALLTYPE IsKeySkippedAsync(HSTRING keyName, IAsyncOperation<bool>** operation) noexcept override {
        return call_twin<&operations::IsKeySkipped>(operation, keyName);
    }
    HRESULT STDMETHODCALLTYPE IsKeySkipped(HSTRING keyName, boolean* result) noexcept override {
        return call_blocking<&operations::IsKeySkipped>(result, keyName);
    }
    // 18, 19
    HRESULT STDMETHODCALLTYPE IsPackageInstalledAsync(HSTRING packageFamilyName,
                                                      IAsyncOperation<bool>** operation) noexcept override {
        return call_twin<&operations::IsPackageInstalled>(operation, packageFamilyName);
    }
    HRESULT STDMETHODCALLTYPE IsPackageInstalled(HSTRING packageFamilyName, boolean* result) noexcept override {
        return call_blocking<&operations::IsPackageInstalled>(result, packageFamilyName);
    }
    // 20, 21
    HRESULT STDMETHODCALLTYPE
    GetStartingPointAsync(IAsyncOperation<NavroStartingPointNative>** operation) noexcept override {
        return call_twin<&operations::GetStartingPoint>(operation);
    }
    HRESULT STDMETHODCALLTYPE GetStartingPoint(NavroStartingPointNative* result) noexcept override {
        return call_blocking<&operations::GetStartingPoint>(result);
    }
    // 22, 23
    HRESULT STDMETHODCALLTYPE IsLaunchedAsync(IAsyncOperation<bool>** operation) noexcept override {
        return call_twin<&operations::IsLaunched>(operation);
    }
    HRESULT STDMETHODCALLTYPE IsLaunched(boolean* result) noexcept override {
        return call_blocking<&operations::IsLaunched>(result);
    }
    // 24, 25
    HRESULT STDMETHODCALLTYPE LaunchUsingParameterAsync(HSTRING parameter,
                                                        IAsyncOperation<bool>** operation) noexcept override {
        return call_twin<&operations::LaunchUsingParameter>(operation, parameter);
    }
    HRESULT STDMETHODCALLTYPE LaunchUsingParameter(HSTRING parameter, boolean* result) noexcept override {
        return call_blocking<&operations::LaunchUsingParameter>(result, parameter);
    }
    // 26, 27
    HRESULT STDMETHODCALLTYPE LaunchAsync(IAsyncOperation<bool>** operation) noexcept override {
        return call_twin<&operations::Launch>(operation);
    }
    HRESULT STDMETHODCALLTYPE Launch(boolean* result) noexcept override {
        return call_blocking<&operations::Launch>(result);
    }
    // 28, 29
    HRESULT STDMETHODCALLTYPE SetLaunchedAsync(boolean launched, IAsyncOperation<INT32>** operation) noexcept override {
        return call_twin<&operations::SetLaunched>(operation, launched);
    }
    HRESULT STDMETHODCALLTYPE SetLaunched(boolean launched, INT32* result) noexcept override {
        return call_blocking<&operations::SetLaunched>(result, launched);
    }
    // 30, 31
    HRESULT STDMETHODCALLTYPE
    GetSubscriptionsAsync(IAsyncOperation<GetSubscriptionsResponseEx>** operation) noexcept override {
        return call_twin<&operations::GetSubscriptions>(operation);
    }
    HRESULT STDMETHODCALLTYPE GetSubscriptions(IGetSubscriptionsResponseEx** result) noexcept override {
        return call_blocking<&operations::GetSubscriptions>(result);
    }
    // 32, 33
    HRESULT STDMETHODCALLTYPE GetSleepStateAsync(IAsyncOperation<UINT32>** operation) noexcept override {
        return call_twin<&operations::GetSleepState>(operation);
    }
    HRESULT STDMETHODCALLTYPE GetSleepState(UINT32* result) noexcept override {
        return call_blocking<&operations::GetSleepState>(result);
    }
    // 34, 35: the blocking member first
    HRESULT STDMETHODCALLTYPE GetVersion(HSTRING* result) noexcept override {
        return call_blocking<&operations::GetVersion>(result);
    }
    HRESULT STDMETHODCALLTYPE GetVersionAsync(IAsyncOperation<HSTRING>** operation) noexcept override {
        return call_twin<&operations::GetVersion>(operation);
    }
    // 36, 37
    HRESULT STDMETHODCALLTYPE SendPackageCatalogEventAsync(PackageCatalogEventNative catalogEvent,
                                                           PackageCatalogEventActionNative catalogAction,
                                                           HSTRING packageFamilyName, HSTRING path, HSTRING arguments,
                                                           IAsyncOperation<INT32>** operation) noexcept override {
        return call_twin<&operations::SendPackageCatalogEvent>(operation, catalogEvent, catalogAction,
                                                               packageFamilyName, path, arguments);
    }
    HRESULT STDMETHODCALLTYPE SendPackageCatalogEvent(PackageCatalogEventNative catalogEvent,
                                                      PackageCatalogEventActionNative catalogAction,
                                                      HSTRING packageFamilyName, HSTRING path, HSTRING arguments,
                                                      INT32* result) noexcept override {
        return call_blocking<&operations::SendPackageCatalogEvent>(result, catalogEvent, catalogAction,
                                                                   packageFamilyName, path, arguments);
    }
};

}  // namespace

comkit::com_ptr<IActivationFactory> make_helper_factory() {
    return comkit::as_interface<IActivationFactory>(comkit::make_self<HelperStatics>());
}

}  // namespace sysprops::operations
