// Originating Windows Runtime errors and the thread's restricted error information: the import
// library (runtimeobject) has these functions, mingw-w64 declares none of them.
#pragma once

#include <windows.h>
#include <winstring.h>

#include "restrictederrorinfo.h"

extern "C" {
DECLSPEC_IMPORT BOOL WINAPI RoOriginateError(HRESULT error, HSTRING message);
DECLSPEC_IMPORT BOOL WINAPI RoOriginateLanguageException(HRESULT error, HSTRING message, IUnknown* languageException);
DECLSPEC_IMPORT HRESULT WINAPI GetRestrictedErrorInfo(IRestrictedErrorInfo** info);
DECLSPEC_IMPORT HRESULT WINAPI SetRestrictedErrorInfo(IRestrictedErrorInfo* info);
}
