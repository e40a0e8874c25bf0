// Win32 and COM base: the types, HRESULT values, GUIDs, IUnknown and the few system functions
// that the components use. Everything is laid out as it crosses the ABI on x86-64 Linux.
#pragma once

#include <cstdint>

#define STDMETHODCALLTYPE
#define WINAPI
#define PLATFORM_API __attribute__((visibility("default")))
// A function of the platform's calling form with C linkage, visible outside its library.
#define STDAPI extern "C" PLATFORM_API HRESULT WINAPI

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;
using DWORD = std::uint32_t;
using INT32 = std::int32_t;
using INT64 = std::int64_t;
using LONG = std::int32_t;
using BYTE = std::uint8_t;
using USHORT = std::uint16_t;
using BOOLEAN = std::uint8_t;
using boolean = std::uint8_t;  // the WinRT Boolean at the ABI
using BOOL = std::int32_t;
using WCHAR = char16_t;  // wchar_t is 32-bit here and never stands for WCHAR
using LPCWSTR = const WCHAR*;
using LPWSTR = WCHAR*;
using LPCSTR = const char*;
using LPSTR = char*;
using BSTR = WCHAR*;
using HANDLE = void*;
using SIZE_T = std::size_t;
using LPVOID = void*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using FARPROC = std::intptr_t(WINAPI*)();

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFGUID = const GUID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) noexcept {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}
constexpr bool IsEqualGUID(const GUID& a, const GUID& b) noexcept { return a == b; }
constexpr bool IsEqualIID(const IID& a, const IID& b) noexcept { return a == b; }

constexpr bool SUCCEEDED(HRESULT hr) noexcept { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) noexcept { return hr < 0; }

constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) noexcept {
    return static_cast<HRESULT>(error) <= 0 ? static_cast<HRESULT>(error)
                                            : static_cast<HRESULT>((error & 0x0000FFFFu) | 0x80070000u);
}

// Win32 error codes (GetLastError).
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_CANCELLED = 1223;
inline constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;
inline constexpr DWORD RPC_S_CALL_FAILED = 1726;

constexpr HRESULT make_hresult(std::uint32_t bits) noexcept { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = make_hresult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = make_hresult(0x80004002u);
inline constexpr HRESULT E_POINTER = make_hresult(0x80004003u);
inline constexpr HRESULT E_ABORT = make_hresult(0x80004004u);
inline constexpr HRESULT E_FAIL = make_hresult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = make_hresult(0x8000FFFFu);
inline constexpr HRESULT E_BOUNDS = make_hresult(0x8000000Bu);
inline constexpr HRESULT E_ILLEGAL_METHOD_CALL = make_hresult(0x8000000Eu);
inline constexpr HRESULT E_ILLEGAL_DELEGATE_ASSIGNMENT = make_hresult(0x80000018u);
inline constexpr HRESULT E_OUTOFMEMORY = make_hresult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = make_hresult(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = make_hresult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = make_hresult(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = make_hresult(0x80040154u);
inline constexpr HRESULT MEM_E_INVALID_SIZE = make_hresult(0x80080011u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = make_hresult(0x800401F0u);
inline constexpr HRESULT RPC_E_CHANGED_MODE = make_hresult(0x80010106u);
inline constexpr HRESULT WEB_E_INVALID_JSON_STRING = make_hresult(0x83750007u);
inline constexpr HRESULT WEB_E_INVALID_JSON_NUMBER = make_hresult(0x83750008u);
inline constexpr HRESULT WEB_E_JSON_VALUE_NOT_FOUND = make_hresult(0x83750009u);

struct IUnknown {
    static constexpr IID iid{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~IUnknown() = default;  // objects are destroyed through Release, never through an interface
};

// A marker: an object that answers it may be called from any thread.
struct IAgileObject : IUnknown {
    static constexpr IID iid{0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};
};

struct IStream;

struct IMarshal : IUnknown {
    static constexpr IID iid{0x00000003, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    virtual HRESULT STDMETHODCALLTYPE GetUnmarshalClass(REFIID riid, void* object, DWORD destContext,
                                                        void* destContextData, DWORD flags, CLSID* clsid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMarshalSizeMax(REFIID riid, void* object, DWORD destContext,
                                                        void* destContextData, DWORD flags, DWORD* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE MarshalInterface(IStream* stream, REFIID riid, void* object, DWORD destContext,
                                                       void* destContextData, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnmarshalInterface(IStream* stream, REFIID riid, void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseMarshalData(IStream* stream) = 0;
    virtual HRESULT STDMETHODCALLTYPE DisconnectObject(DWORD reserved) = 0;
};

struct IErrorInfo : IUnknown {
    static constexpr IID iid{0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
    virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) = 0;
};

struct CO_MTA_USAGE_COOKIE__;
using CO_MTA_USAGE_COOKIE = CO_MTA_USAGE_COOKIE__*;

inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
inline constexpr DWORD LOAD_LIBRARY_SEARCH_DEFAULT_DIRS = 0x00001000;

// Receives a thread's value of a fiber-local index when the thread ends.
using PFLS_CALLBACK_FUNCTION = void(WINAPI*)(void* flsData);
inline constexpr DWORD FLS_OUT_OF_INDEXES = 0xFFFFFFFF;

extern "C" {
// BSTR: text preceded by its byte length and followed by a NUL.
PLATFORM_API BSTR WINAPI SysAllocString(const WCHAR* text);
PLATFORM_API BSTR WINAPI SysAllocStringLen(const WCHAR* text, UINT length);
PLATFORM_API void WINAPI SysFreeString(BSTR text);
PLATFORM_API UINT WINAPI SysStringLen(BSTR text);

// The calling thread's error information.
PLATFORM_API HRESULT WINAPI GetErrorInfo(ULONG reserved, IErrorInfo** info);
PLATFORM_API HRESULT WINAPI SetErrorInfo(ULONG reserved, IErrorInfo* info);

// Apartments and COM memory.
PLATFORM_API HRESULT WINAPI CoIncrementMTAUsage(CO_MTA_USAGE_COOKIE* cookie);
PLATFORM_API HRESULT WINAPI CoDecrementMTAUsage(CO_MTA_USAGE_COOKIE cookie);
PLATFORM_API HRESULT WINAPI CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler);
PLATFORM_API void* WINAPI CoTaskMemAlloc(SIZE_T size);
PLATFORM_API void WINAPI CoTaskMemFree(void* memory);

// Libraries.
PLATFORM_API HMODULE WINAPI LoadLibraryExW(const WCHAR* fileName, HANDLE reserved, DWORD flags);
PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, const char* procName);
PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE module);
PLATFORM_API DWORD WINAPI GetLastError();
PLATFORM_API void WINAPI SetLastError(DWORD error);

// Fiber-local storage (here each thread is one fiber): a value per thread and index, handed to
// the index's callback when the thread ends.
PLATFORM_API DWORD WINAPI FlsAlloc(PFLS_CALLBACK_FUNCTION callback);
PLATFORM_API void* WINAPI FlsGetValue(DWORD index);
PLATFORM_API BOOL WINAPI FlsSetValue(DWORD index, void* data);
PLATFORM_API BOOL WINAPI FlsFree(DWORD index);

// Returns once every thread of the process that runs at that moment has executed a full memory
// barrier: what each wrote before it is then visible to the caller.
PLATFORM_API void WINAPI FlushProcessWriteBuffers();

// Text.
PLATFORM_API int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int multiByteLength,
                                            WCHAR* wide, int wideLength);
PLATFORM_API int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideLength,
                                            char* multiByte, int multiByteLength, const char* defaultChar,
                                            BOOL* usedDefaultChar);
}
