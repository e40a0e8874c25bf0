/*
 * Turns an HRESULT into text by scanning a constant table, and formats the number when the table
 * has no entry. It keeps no mutable state, so threads may call it at the same time.
 */
#include "errors/hresult_descriptions.h"

#include <cstdio>

#include "text/utf.h"

namespace runtime {
namespace {

// `text` points at a string literal, which lives as long as the library is loaded, so entries own
// nothing.
struct description {
    HRESULT code;
    const char16_t* text;
};

// The scan returns the first match, so a second entry for the same code would have no effect.
// Win32 codes must be wrapped in HRESULT_FROM_WIN32, because callers pass HRESULTs:
// ERROR_MOD_NOT_FOUND is 126 but is matched as 0x8007007E.
constexpr description kDescriptions[] = {
    {E_NOTIMPL, u"Not implemented"},
    {E_NOINTERFACE, u"No such interface supported"},
    {E_POINTER, u"Invalid pointer"},
    {E_ABORT, u"Operation aborted"},
    {E_FAIL, u"Unspecified error"},
    {E_UNEXPECTED, u"Catastrophic failure"},
    {E_BOUNDS, u"The operation attempted to access data outside the valid range"},
    {E_ILLEGAL_METHOD_CALL, u"A method was called at an unexpected time"},
    {E_ILLEGAL_DELEGATE_ASSIGNMENT, u"A delegate was assigned when not allowed"},
    {E_OUTOFMEMORY, u"Not enough memory to complete this operation"},
    {E_INVALIDARG, u"The parameter is incorrect"},
    {CLASS_E_NOAGGREGATION, u"Class does not support aggregation"},
    {CLASS_E_CLASSNOTAVAILABLE, u"The class factory cannot supply the requested class"},
    {REGDB_E_CLASSNOTREG, u"Class not registered"},
    {CO_E_NOTINITIALIZED, u"The runtime has not been initialized on this thread"},
    {RPC_E_CHANGED_MODE, u"Cannot change the thread's apartment mode after it is set"},
    {WEB_E_INVALID_JSON_STRING, u"Invalid JSON string"},
    {WEB_E_INVALID_JSON_NUMBER, u"Invalid JSON number"},
    {WEB_E_JSON_VALUE_NOT_FOUND, u"JSON value not found"},
    {HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), u"Not enough memory to process this command"},
    {HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), u"The data area passed to a system call is too small"},
    {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), u"The specified module could not be found"},
    {HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), u"The specified procedure could not be found"},
    {HRESULT_FROM_WIN32(ERROR_INVALID_FLAGS), u"Invalid flags"},
    {HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION), u"No mapping for the Unicode character exists"},
    {HRESULT_FROM_WIN32(ERROR_CANCELLED), u"The operation was canceled"},
    {HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), u"The RPC server is unavailable"},
    {HRESULT_FROM_WIN32(RPC_S_CALL_FAILED), u"The remote procedure call failed"},
};

}  // namespace

std::u16string describe(HRESULT code) {
    for (const description& known : kDescriptions) {
        if (known.code == code) return known.text;
    }
    // The longest result is 16 characters and a NUL, well within the buffer. 0x80070005 is not in
    // the table and becomes "Error 0x80070005". The cast is needed because HRESULT is signed and
    // %X takes an unsigned value.
    char text[48];
    std::snprintf(text, sizeof(text), "Error 0x%08X", static_cast<unsigned>(code));
    return to_utf16(text);
}

}  // namespace runtime
