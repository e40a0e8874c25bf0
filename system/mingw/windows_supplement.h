// What the sources expect of the system's headers and mingw-w64's lack, included ahead of every
// source of the Windows build. Nothing here replaces a declaration that mingw-w64 makes.
#pragma once

#include <windows.h>

#include <activation.h>
#include <asyncinfo.h>
#include <winstring.h>

// Error codes of the Windows Runtime and of Windows.Data.Json.
#ifndef E_BOUNDS
#define E_BOUNDS ((HRESULT)0x8000000BL)
#endif
#ifndef E_ILLEGAL_METHOD_CALL
#define E_ILLEGAL_METHOD_CALL ((HRESULT)0x8000000EL)
#endif
#ifndef E_ILLEGAL_DELEGATE_ASSIGNMENT
#define E_ILLEGAL_DELEGATE_ASSIGNMENT ((HRESULT)0x80000018L)
#endif
#ifndef WEB_E_INVALID_JSON_STRING
#define WEB_E_INVALID_JSON_STRING ((HRESULT)0x83750007L)
#endif
#ifndef WEB_E_INVALID_JSON_NUMBER
#define WEB_E_INVALID_JSON_NUMBER ((HRESULT)0x83750008L)
#endif
#ifndef WEB_E_JSON_VALUE_NOT_FOUND
#define WEB_E_JSON_VALUE_NOT_FOUND ((HRESULT)0x83750009L)
#endif

// What a component library exports.
typedef HRESULT(WINAPI* PFNDLLGETACTIVATIONFACTORY)(HSTRING activatableClassId, IActivationFactory** factory);
typedef HRESULT(WINAPI* PFNDLLCANUNLOADNOW)();

// mingw-w64 declares the asynchronous state at global scope; the Windows Runtime's C++ names are
// in ABI::Windows::Foundation.
namespace ABI::Windows::Foundation {
using ::AsyncStatus;
using ::IAsyncInfo;
}  // namespace ABI::Windows::Foundation
