/*
 * Holds one failure's code and texts and hands them out through the two error interfaces. The
 * constructor settles both texts, and the getters afterwards copy them into new BSTRs that the
 * caller owns. Getters check their output pointers first and catch exceptions where copying may
 * throw, since none may leave a noexcept method.
 */
#include "errors/error_information.h"

#include <utility>

#include "comkit/bstr.h"
#include "errors/hresult_descriptions.h"

namespace runtime {

// The message falls back on m_description, so that member must stay declared before m_message:
// members are initialised in declaration order.
error_information::error_information(HRESULT code, std::u16string message, comkit::com_ptr<IUnknown> languageException)
    : m_code(code),
      m_description(describe(code)),
      m_message(message.empty() ? m_description : std::move(message)),
      m_language_exception(std::move(languageException)) {}

HRESULT error_information::GetErrorDetails(BSTR* description, HRESULT* error, BSTR* restrictedDescription,
                                           BSTR* capabilitySid) noexcept try {
    if (!description || !error || !restrictedDescription || !capabilitySid) return E_POINTER;
    *description = *restrictedDescription = *capabilitySid = nullptr;
    *error = S_OK;
    // Both copies are made before an output is set, so if the second throws, the first is freed
    // and the caller sees null strings.
    comkit::unique_bstr describing = comkit::unique_bstr::copy_of(m_description);
    comkit::unique_bstr restricted = comkit::unique_bstr::copy_of(m_message);
    *error = m_code;
    *description = describing.detach();
    *restrictedDescription = restricted.detach();
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;
}

HRESULT error_information::GetReference(BSTR* reference) noexcept {
    if (!reference) return E_POINTER;
    *reference = nullptr;
    return S_OK;
}

HRESULT error_information::GetGUID(GUID* guid) noexcept {
    if (!guid) return E_POINTER;
    *guid = GUID{};
    return S_OK;
}

HRESULT error_information::GetSource(BSTR* source) noexcept {
    // Yields an allocated BSTR of length 0, not null, so null can signal that memory ran out.
    if (!source) return E_POINTER;
    *source = SysAllocStringLen(nullptr, 0);
    return *source ? S_OK : E_OUTOFMEMORY;
}

HRESULT error_information::GetDescription(BSTR* description) noexcept try {
    if (!description) return E_POINTER;
    *description = nullptr;
    *description = comkit::unique_bstr::copy_of(m_message).detach();
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;
}

HRESULT error_information::GetHelpFile(BSTR* helpFile) noexcept {
    if (!helpFile) return E_POINTER;
    *helpFile = nullptr;
    return S_OK;
}

HRESULT error_information::GetHelpContext(DWORD* helpContext) noexcept {
    if (!helpContext) return E_POINTER;
    *helpContext = 0;
    return S_OK;
}

}  // namespace runtime
