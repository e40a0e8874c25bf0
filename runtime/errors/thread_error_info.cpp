// The calling thread's error information: originating it, installing it and taking it away.
// The slot is thread_local, so what a thread leaves behind is released when the thread ends.
#include <string>

#include "comkit/com_ptr.h"
#include "errors/error_information.h"
#include "roerrorapi.h"

namespace {

thread_local comkit::com_ptr<IUnknown> t_error_info;

void install(IUnknown* info) noexcept { t_error_info = comkit::com_ptr<IUnknown>::copy_from(info); }

// Hands the installed information to `out` as I and takes it from the thread; leaves it when it
// does not answer I.
template <typename I>
HRESULT take(I** out) noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    comkit::com_ptr<I> wanted = t_error_info.try_as<I>();
    if (!wanted) return S_FALSE;
    t_error_info.reset();
    *out = wanted.detach();
    return S_OK;
}

BOOL originate(HRESULT error, HSTRING message, IUnknown* languageException) noexcept try {
    if (SUCCEEDED(error)) return FALSE;
    UINT32 length = 0;
    const WCHAR* text = WindowsGetStringRawBuffer(message, &length);
    const auto info = comkit::make_self<runtime::error_information>(
        error, std::u16string(text, length), comkit::com_ptr<IUnknown>::copy_from(languageException));
    install(static_cast<IRestrictedErrorInfo*>(info.get()));
    return TRUE;
} catch (...) {
    return FALSE;  // no memory for the information; the failure itself still stands
}

}  // namespace

extern "C" {

BOOL WINAPI RoOriginateError(HRESULT error, HSTRING message) { return originate(error, message, nullptr); }

BOOL WINAPI RoOriginateLanguageException(HRESULT error, HSTRING message, IUnknown* languageException) {
    return originate(error, message, languageException);
}

HRESULT WINAPI GetErrorInfo(ULONG, IErrorInfo** info) { return take(info); }

HRESULT WINAPI SetErrorInfo(ULONG, IErrorInfo* info) {
    install(info);
    return S_OK;
}

HRESULT WINAPI GetRestrictedErrorInfo(IRestrictedErrorInfo** info) { return take(info); }

HRESULT WINAPI SetRestrictedErrorInfo(IRestrictedErrorInfo* info) {
    install(info);
    return S_OK;
}
}
