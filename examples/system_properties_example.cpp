// What an application does with SystemPropertiesNativeSDK: activate SystemPropertiesHelperNative
// by its class name, call operations blocking and through their asynchronous twins, and report
// a failure by its HRESULT and the message that the component left for the calling thread.
#include <cstdio>
#include <string>
#include <string_view>

#include "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h"
#include "comkit/bstr.h"
#include "comkit/com_ptr.h"
#include "comkit/hstring.h"
#include "comkit/implements.h"
#include "comkit/wide_text.h"
#include "roapi.h"
#include "roerrorapi.h"

namespace sdk = ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK;
using ABI::Windows::Foundation::AsyncStatus;
using ABI::Windows::Foundation::IAsyncOperation;
using ABI::Windows::Foundation::IAsyncOperationCompletedHandler;

namespace {

std::string utf8(std::u16string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, comkit::as_wcstr(text), length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, comkit::as_wcstr(text), length, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

// A failed call leaves its message in the thread's error information: the error name for a
// failure that the service reported, the platform's message otherwise.
void report_failure(const char* call, HRESULT hr) {
    std::u16string message;
    comkit::com_ptr<IRestrictedErrorInfo> info;
    if (GetRestrictedErrorInfo(info.put()) == S_OK && info) {
        comkit::unique_bstr description, restricted, capability;
        HRESULT recorded = S_OK;
        if (SUCCEEDED(info->GetErrorDetails(description.put(), &recorded, restricted.put(), capability.put()))) {
            message = restricted.view().empty() ? description.view() : restricted.view();
        }
    }
    std::printf("%s failed: HRESULT 0x%08X, %s\n", call, static_cast<unsigned>(hr), utf8(message).c_str());
}

// Called when the version query finishes. The twins finish before they return, so the handler
// runs inside put_Completed, on this thread.
struct version_completed final : comkit::implements<version_completed, IAsyncOperationCompletedHandler<HSTRING>> {
    HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<HSTRING>* operation, AsyncStatus status) noexcept override try {
        comkit::hstring version;
        const HRESULT hr = operation->GetResults(version.put());
        if (FAILED(hr)) {
            report_failure("GetVersionAsync", hr);
        } else {
            std::printf("Service version (async, status %d): %s\n", static_cast<int>(status),
                        utf8(version.view()).c_str());
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
};

// The thread is in the multithreaded apartment for as long as this lives.
struct runtime_apartment {
    runtime_apartment() = default;
    runtime_apartment(const runtime_apartment&) = delete;
    runtime_apartment& operator=(const runtime_apartment&) = delete;
    ~runtime_apartment() {
        if (SUCCEEDED(joined)) RoUninitialize();
    }
    const HRESULT joined = RoInitialize(RO_INIT_MULTITHREADED);
};

// Every object of the component is released when this returns, before the apartment is left.
int call_the_service() {
    comkit::com_ptr<sdk::ISystemPropertiesHelperNativeStatics> helper;
    const comkit::hstring className(
        RuntimeClass_Zv_Vorlik_Client_SDKs_SystemPropertiesNativeSDK_SystemPropertiesHelperNative);
    if (const HRESULT hr =
            RoGetActivationFactory(className.get(), sdk::ISystemPropertiesHelperNativeStatics::iid, helper.put_void());
        FAILED(hr)) {
        report_failure("RoGetActivationFactory", hr);
        return 1;
    }
    int failures = 0;

    // Blocking: the answer comes back in the result slot.
    comkit::hstring version;
    if (const HRESULT hr = helper->GetVersion(version.put()); FAILED(hr)) {
        report_failure("GetVersion", hr), ++failures;
    } else {
        std::printf("Service version: %s\n", utf8(version.view()).c_str());
    }
    const comkit::hstring notes(u"Contoso.Notes_8wekyb3d8bbwe");
    boolean installed = false;
    if (const HRESULT hr = helper->IsPackageInstalled(notes.get(), &installed); FAILED(hr)) {
        report_failure("IsPackageInstalled", hr), ++failures;
    } else {
        std::printf("%s installed: %s\n", utf8(notes.view()).c_str(), installed ? "yes" : "no");
    }

    // Asynchronous: the twin returns an operation object that gives the result, or the failure.
    comkit::com_ptr<IAsyncOperation<sdk::WindowsLockdownModeNative>> lockdownOperation;
    sdk::WindowsLockdownModeNative lockdown{};
    HRESULT hr = helper->GetWindowsLockdownModeAsync(lockdownOperation.put());
    if (SUCCEEDED(hr)) hr = lockdownOperation->GetResults(&lockdown);
    if (FAILED(hr)) {
        report_failure("GetWindowsLockdownModeAsync", hr), ++failures;
    } else {
        std::printf("Windows lockdown mode (async): %d\n", static_cast<int>(lockdown));
    }
    comkit::com_ptr<IAsyncOperation<HSTRING>> versionOperation;
    hr = helper->GetVersionAsync(versionOperation.put());
    if (SUCCEEDED(hr)) hr = versionOperation->put_Completed(comkit::make_self<version_completed>().get());
    if (FAILED(hr)) report_failure("GetVersionAsync", hr), ++failures;

    // A failure: the service refuses an event for a package that is not installed.
    const comkit::hstring unknownPackage(u"Unknown.App_0000000000000"), none;
    INT32 eventResult = 0;
    hr = helper->SendPackageCatalogEvent(sdk::PackageCatalogEventNative_Installed,
                                         sdk::PackageCatalogEventActionNative_None, unknownPackage.get(), none.get(),
                                         none.get(), &eventResult);
    if (FAILED(hr)) {
        report_failure("SendPackageCatalogEvent", hr);
    } else {
        std::printf("SendPackageCatalogEvent answered %d\n", static_cast<int>(eventResult));
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main() {
    const runtime_apartment apartment;
    if (FAILED(apartment.joined)) {
        report_failure("RoInitialize", apartment.joined);
        return 1;
    }
    return call_the_service();
}
