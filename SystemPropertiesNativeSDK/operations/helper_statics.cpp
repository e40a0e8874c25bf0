#include "helper_statics.h"

#include "async_operation.h"
#include "comkit/activate_instance.h"
#include "operations.h"

namespace sysprops::operations {
namespace {

using comkit::hstring;
using arguments = std::vector<hstring>;

struct HelperInstance final
    : comkit::implements<HelperInstance, ISystemPropertiesHelperNative, comkit::with_weak_references> {
    static constexpr std::u16string_view class_name = helper_class;
};

// Every blocking member takes its own reference to each string argument, runs the body on the
// calling thread and writes the result slot only on success; every twin goes through
// start_operation. The member order is the published slot order.
struct HelperStatics final : comkit::implements<HelperStatics, IActivationFactory, ISystemPropertiesHelperNativeStatics> {
    static constexpr std::u16string_view class_name = helper_class;

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override {
        return comkit::activate_instance<HelperInstance, ISystemPropertiesHelperNative>(instance);
    }

    // Slots 6 and 7
    HRESULT STDMETHODCALLTYPE GetWindowsLockdownModeAsync(
        IAsyncOperation<WindowsLockdownModeNative>** operation) noexcept override {
        return start_operation(operation, [](const arguments&) { return operations::GetWindowsLockdownMode(); });
    }
    HRESULT STDMETHODCALLTYPE GetWindowsLockdownMode(WindowsLockdownModeNative* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::GetWindowsLockdownMode();
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    // Slots 8 and 9
    HRESULT STDMETHODCALLTYPE IsCopiedAsync(IAsyncOperation<bool>** operation) noexcept override {
        return start_operation(operation, [](const arguments&) { return operations::IsCopied(); });
    }
    HRESULT STDMETHODCALLTYPE IsCopied(boolean* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::IsCopied();
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    // Slots 10 and 11
    HRESULT STDMETHODCALLTYPE HasBeenInSModeAsync(IAsyncOperation<bool>** operation) noexcept override {
        return start_operation(operation, [](const arguments&) { return operations::HasBeenInSMode(); });
    }
    HRESULT STDMETHODCALLTYPE HasBeenInSMode(boolean* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::HasBeenInSMode();
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    // Slots 12 and 13: the blocking member first
    HRESULT STDMETHODCALLTYPE GetRegistrationState(RegistrationStateNative* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::GetRegistrationState();
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }
    HRESULT STDMETHODCALLTYPE GetRegistrationStateAsync(
        IAsyncOperation<RegistrationStateNative>** operation) noexcept override {
        return start_operation(operation, [](const arguments&) { return operations::GetRegistrationState(); });
    }

    // Slots 14 and 15
    HRESULT STDMETHODCALLTYPE SetKeyAsync(HSTRING keyName, IAsyncOperation<bool>** operation) noexcept override {
        return start_operation(operation, [](const arguments& args) { return operations::SetKey(args[0]); }, keyName);
    }
    HRESULT STDMETHODCALLTYPE SetKey(HSTRING keyName, boolean* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::SetKey(hstring::take_argument(keyName));
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    // Slots 16 and 17
    HRESULT STDMETHODCALLTYPE IsKeySkippedAsync(HSTRING keyName, IAsyncOperation<bool>** operation) noexcept override {
        return start_operation(
            operation, [](const arguments& args) { return operations::IsKeySkipped(args[0]); }, keyName);
    }
    HRESULT STDMETHODCALLTYPE IsKeySkipped(HSTRING keyName, boolean* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::IsKeySkipped(hstring::take_argument(keyName));
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    // Slots 18 and 19
    HRESULT STDMETHODCALLTYPE IsPackageInstalledAsync(HSTRING packageFamilyName,
                                                      IAsyncOperation<bool>** operation) noexcept override {
        return start_operation(
            operation, [](const arguments& args) { return operations::IsPackageInstalled(args[0]); },
            packageFamilyName);
    }
    HRESULT STDMETHODCALLTYPE IsPackageInstalled(HSTRING packageFamilyName, boolean* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::IsPackageInstalled(hstring::take_argument(packageFamilyName));
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    // Slots 20 and 21
    HRESULT STDMETHODCALLTYPE GetStartingPointAsync(IAsyncOperation<NavroStartingPointNative>** operation) noexcept override {
        return start_operation(operation, [](const arguments&) { return operations::GetStartingPoint(); });
    }
    HRESULT STDMETHODCALLTYPE GetStartingPoint(NavroStartingPointNative* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::GetStartingPoint();
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    // Slots 22 and 23
    HRESULT STDMETHODCALLTYPE IsLaunchedAsync(IAsyncOperation<bool>** operation) noexcept override {
        return start_operation(operation, [](const arguments&) { return operations::IsLaunched(); });
    }
    HRESULT STDMETHODCALLTYPE IsLaunched(boolean* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::IsLaunched();
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    // Slots 24 and 25
    HRESULT STDMETHODCALLTYPE LaunchUsingParameterAsync(HSTRING parameter,
                                                        IAsyncOperation<bool>** operation) noexcept override {
        return start_operation(
            operation, [](const arguments& args) { return operations::LaunchUsingParameter(args[0]); }, parameter);
    }
    HRESULT STDMETHODCALLTYPE LaunchUsingParameter(HSTRING parameter, boolean* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::LaunchUsingParameter(hstring::take_argument(parameter));
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    // Slots 26 and 27
    HRESULT STDMETHODCALLTYPE LaunchAsync(IAsyncOperation<bool>** operation) noexcept override {
        return start_operation(operation, [](const arguments&) { return operations::Launch(); });
    }
    HRESULT STDMETHODCALLTYPE Launch(boolean* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::Launch();
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    // Slots 28 and 29
    HRESULT STDMETHODCALLTYPE SetLaunchedAsync(boolean launched, IAsyncOperation<INT32>** operation) noexcept override {
        return start_operation(operation,
                               [launched](const arguments&) { return operations::SetLaunched(launched != 0); });
    }
    HRESULT STDMETHODCALLTYPE SetLaunched(boolean launched, INT32* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::SetLaunched(launched != 0);
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    // Slots 30 and 31
    HRESULT STDMETHODCALLTYPE GetSubscriptionsAsync(
        IAsyncOperation<GetSubscriptionsResponseEx>** operation) noexcept override {
        return start_operation(operation, [](const arguments&) { return operations::GetSubscriptions(); });
    }
    HRESULT STDMETHODCALLTYPE GetSubscriptions(IGetSubscriptionsResponseEx** result) noexcept override try {
        if (!result) return E_POINTER;
        *result = nullptr;
        *result = operations::GetSubscriptions().detach();
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    // Slots 32 and 33
    HRESULT STDMETHODCALLTYPE GetSleepStateAsync(IAsyncOperation<UINT32>** operation) noexcept override {
        return start_operation(operation, [](const arguments&) { return operations::GetSleepState(); });
    }
    HRESULT STDMETHODCALLTYPE GetSleepState(UINT32* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::GetSleepState();
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }

    // Slots 34 and 35: the blocking member first
    HRESULT STDMETHODCALLTYPE GetVersion(HSTRING* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = nullptr;
        comkit::hand_over(operations::GetVersion(), result);
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }
    HRESULT STDMETHODCALLTYPE GetVersionAsync(IAsyncOperation<HSTRING>** operation) noexcept override {
        return start_operation(operation, [](const arguments&) { return operations::GetVersion(); });
    }

    // Slots 36 and 37
    HRESULT STDMETHODCALLTYPE SendPackageCatalogEventAsync(PackageCatalogEventNative catalogEvent,
                                                           PackageCatalogEventActionNative catalogAction,
                                                           HSTRING packageFamilyName, HSTRING path, HSTRING arguments,
                                                           IAsyncOperation<INT32>** operation) noexcept override {
        return start_operation(
            operation,
            [catalogEvent, catalogAction](const std::vector<hstring>& args) {
                return operations::SendPackageCatalogEvent(catalogEvent, catalogAction, args[0], args[1], args[2]);
            },
            packageFamilyName, path, arguments);
    }
    HRESULT STDMETHODCALLTYPE SendPackageCatalogEvent(PackageCatalogEventNative catalogEvent,
                                                      PackageCatalogEventActionNative catalogAction,
                                                      HSTRING packageFamilyName, HSTRING path, HSTRING arguments,
                                                      INT32* result) noexcept override try {
        if (!result) return E_POINTER;
        *result = operations::SendPackageCatalogEvent(catalogEvent, catalogAction,
                                                      hstring::take_argument(packageFamilyName),
                                                      hstring::take_argument(path), hstring::take_argument(arguments));
        return S_OK;
    } catch (...) {
        return comkit::to_hresult();
    }
};

}  // namespace

comkit::com_ptr<IActivationFactory> make_helper_factory() {
    return comkit::as_interface<IActivationFactory>(comkit::make_self<HelperStatics>());
}

}  // namespace sysprops::operations
