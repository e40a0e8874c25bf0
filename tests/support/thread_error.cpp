/*
 * Reads the restricted error information of the calling thread, and probes once whether the
 * platform keeps any.
 */
#include "thread_error.h"

#include "comkit/bstr.h"
#include "comkit/com_ptr.h"
#include "restrictederrorinfo.h"
#include "roerrorapi.h"

namespace test_support {

thread_error take_thread_error() {
    thread_error taken;
    comkit::com_ptr<IRestrictedErrorInfo> info;
    // Compared with S_OK because S_FALSE, the answer when the thread holds nothing, would pass a
    // SUCCEEDED test.
    if (GetRestrictedErrorInfo(info.put()) != S_OK || !info) return taken;
    taken.present = true;
    comkit::unique_bstr description, restricted, capability;
    HRESULT code = S_OK;
    if (FAILED(info->GetErrorDetails(description.put(), &code, restricted.put(), capability.put()))) return taken;
    taken.answered = true;
    taken.code = code;
    taken.message = std::u16string(restricted.view());
    return taken;
}

bool platform_records_errors() {
    // Computed on the first call and then kept. That first probe also takes whatever information
    // the thread holds, so it must not fall between a failing call and its reading.
    static const bool records = [] {
        comkit::com_ptr<IRestrictedErrorInfo> info;
        return GetRestrictedErrorInfo(info.put()) != E_NOTIMPL;
    }();
    return records;
}

}  // namespace test_support
