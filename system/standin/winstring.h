// String handles: reference-counted UTF-16 strings and caller-owned "fast-pass" references.
#pragma once

#include "inspectable.h"

// Storage for a fast-pass string reference, owned by the caller of WindowsCreateStringReference.
struct HSTRING_HEADER {
    union {
        void* Reserved1;
        char Reserved2[24];
    } Reserved;
};
static_assert(sizeof(HSTRING_HEADER) == 24 && alignof(HSTRING_HEADER) == alignof(void*));

// A string being written in place: made by WindowsPreallocateStringBuffer, then either promoted to
// an HSTRING or deleted.
struct HSTRING_BUFFER__;
using HSTRING_BUFFER = HSTRING_BUFFER__*;

extern "C" {
PLATFORM_API HRESULT WINAPI WindowsCreateString(const WCHAR* sourceString, UINT32 length, HSTRING* string);
PLATFORM_API HRESULT WINAPI WindowsCreateStringReference(const WCHAR* sourceString, UINT32 length,
                                                         HSTRING_HEADER* header, HSTRING* string);
PLATFORM_API HRESULT WINAPI WindowsDeleteString(HSTRING string);
PLATFORM_API HRESULT WINAPI WindowsDuplicateString(HSTRING string, HSTRING* newString);
PLATFORM_API const WCHAR* WINAPI WindowsGetStringRawBuffer(HSTRING string, UINT32* length);
PLATFORM_API UINT32 WINAPI WindowsGetStringLen(HSTRING string);
PLATFORM_API BOOL WINAPI WindowsIsStringEmpty(HSTRING string);
PLATFORM_API HRESULT WINAPI WindowsCompareStringOrdinal(HSTRING string1, HSTRING string2, INT32* result);
PLATFORM_API HRESULT WINAPI WindowsStringHasEmbeddedNull(HSTRING string, BOOL* hasEmbedNull);
PLATFORM_API HRESULT WINAPI WindowsPreallocateStringBuffer(UINT32 length, WCHAR** charBuffer,
                                                           HSTRING_BUFFER* bufferHandle);
PLATFORM_API HRESULT WINAPI WindowsPromoteStringBuffer(HSTRING_BUFFER bufferHandle, HSTRING* string);
PLATFORM_API HRESULT WINAPI WindowsDeleteStringBuffer(HSTRING_BUFFER bufferHandle);
}
