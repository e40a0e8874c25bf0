// Placeholders, so that libraries linking the runtime build while the rest is written.
#include "platform_testing.h"
#include "roapi.h"
#include "roerrorapi.h"
#include <cstring>

extern "C" {
// Output pointers are cleared before the failure is returned, so a caller that ignores the status
// finds null.
HRESULT WINAPI RoGetActivationFactory(HSTRING, REFIID, void** f) { if (f) *f = nullptr; return E_NOTIMPL; }
HRESULT WINAPI RoActivateInstance(HSTRING, IInspectable** i) { if (i) *i = nullptr; return E_NOTIMPL; }
HRESULT WINAPI RoRegisterActivationFactories(HSTRING*, PFNGETACTIVATIONFACTORY*, UINT32, RO_REGISTRATION_COOKIE*) { return E_NOTIMPL; }
void WINAPI RoRevokeActivationFactories(RO_REGISTRATION_COOKIE) {}
// FALSE tells the caller that no error information was recorded.
BOOL WINAPI RoOriginateError(HRESULT, HSTRING) { return FALSE; }
BOOL WINAPI RoOriginateLanguageException(HRESULT, HSTRING, IUnknown*) { return FALSE; }
// S_FALSE with a null output means that the thread has no error information, which is not a
// failure.
HRESULT WINAPI GetRestrictedErrorInfo(IRestrictedErrorInfo** i) { if (i) *i = nullptr; return S_FALSE; }
// Reports success but keeps nothing, so a following get still answers S_FALSE.
HRESULT WINAPI SetRestrictedErrorInfo(IRestrictedErrorInfo*) { return S_OK; }
HRESULT WINAPI GetErrorInfo(ULONG, IErrorInfo** i) { if (i) *i = nullptr; return S_FALSE; }
HRESULT WINAPI SetErrorInfo(ULONG, IErrorInfo*) { return S_OK; }
HRESULT WINAPI CoCreateFreeThreadedMarshaler(IUnknown*, IUnknown** m) { if (m) *m = nullptr; return E_NOTIMPL; }
HMODULE WINAPI LoadLibraryExW(const WCHAR*, HANDLE, DWORD) { return nullptr; }
FARPROC WINAPI GetProcAddress(HMODULE, const char*) { return nullptr; }
BOOL WINAPI FreeLibrary(HMODULE) { return FALSE; }
// A constant that suits the null result of LoadLibraryExW above; SetLastError does not change it.
DWORD WINAPI GetLastError() { return ERROR_MOD_NOT_FOUND; }
void WINAPI SetLastError(DWORD) {}
// Zero is the failure result of both conversions, and the output buffer is left untouched.
int WINAPI MultiByteToWideChar(UINT, DWORD, const char*, int, WCHAR*, int) { return 0; }
int WINAPI WideCharToMultiByte(UINT, DWORD, const WCHAR*, int, char*, int, const char*, BOOL*) { return 0; }
void WINAPI PlatformTest_ReloadClassRegistry() {}
}
