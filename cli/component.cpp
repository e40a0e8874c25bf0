/*
 * Activates the component by class name and turns a failed call into a call_failure with its
 * HRESULT and message. The message comes from the calling thread's error record, so last_failure
 * belongs right after the failing call, on the same thread.
 */
#include "component.h"

#include "comkit/bstr.h"
#include "roapi.h"
#include "roerrorapi.h"

namespace sysprops_cli {

call_failure last_failure(HRESULT hresult) {
    call_failure failure{hresult, {}};
    comkit::com_ptr<IRestrictedErrorInfo> info;
    // S_FALSE means no error is recorded yet passes SUCCEEDED, hence the exact test; the message
    // then stays empty.
    if (GetRestrictedErrorInfo(info.put()) == S_OK && info) {
        comkit::unique_bstr description, restricted, capability;
        HRESULT recorded = S_OK;
        if (SUCCEEDED(info->GetErrorDetails(description.put(), &recorded, restricted.put(), capability.put()))) {
            failure.message =
                restricted.view().empty() ? std::u16string(description.view()) : std::u16string(restricted.view());
        }
    }
    return failure;
}

component component::activate() {
    component activated;
    const comkit::hstring name(
        RuntimeClass_Zv_Vorlik_Client_SDKs_SystemPropertiesNativeSDK_SystemPropertiesHelperNative);
    const HRESULT hr = RoGetActivationFactory(name.get(), comkit::iid_of<sdk::ISystemPropertiesHelperNativeStatics>(),
                                              activated.m_statics.put_void());
    if (FAILED(hr)) throw last_failure(hr);
    return activated;
}

}  // namespace sysprops_cli
