// Originating WinRT errors: the message travels with the calling thread's error information.
#pragma once

#include "restrictederrorinfo.h"
#include "winstring.h"

extern "C" {
PLATFORM_API BOOL WINAPI RoOriginateError(HRESULT error, HSTRING message);
PLATFORM_API BOOL WINAPI RoOriginateLanguageException(HRESULT error, HSTRING message, IUnknown* languageException);
PLATFORM_API HRESULT WINAPI GetRestrictedErrorInfo(IRestrictedErrorInfo** info);
PLATFORM_API HRESULT WINAPI SetRestrictedErrorInfo(IRestrictedErrorInfo* info);
}
