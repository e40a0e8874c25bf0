#include "errors/error_information.h"

#include <new>
#include <utility>

#include "errors/hresult_descriptions.h"

namespace runtime {
namespace {

// A BSTR on its way to a caller's result slot: freed unless handed over.
class outgoing_bstr {
public:
    explicit outgoing_bstr(const std::u16string& text)
        : m_text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
        if (!m_text) throw std::bad_alloc();
    }
    outgoing_bstr(const outgoing_bstr&) = delete;
    outgoing_bstr& operator=(const outgoing_bstr&) = delete;
    ~outgoing_bstr() { SysFreeString(m_text); }
    BSTR hand_over() noexcept { return std::exchange(m_text, nullptr); }

private:
    BSTR m_text;
};

}  // namespace

// The message falls back to m_description, so that member must stay declared before m_message.
// E_FAIL with an empty message yields "Unspecified error" for both.
error_information::error_information(HRESULT code, std::u16string message,
                                     comkit::com_ptr<IUnknown> languageException)
    : m_code(code),
      m_description(describe(code)),
      m_message(message.empty() ? m_description : std::move(message)),
      m_language_exception(std::move(languageException)) {}

HRESULT error_information::GetErrorDetails(BSTR* description, HRESULT* error, BSTR* restrictedDescription,
                                           BSTR* capabilitySid) noexcept try {
    if (!description || !error || !restrictedDescription || !capabilitySid) return E_POINTER;
    *description = *restrictedDescription = *capabilitySid = nullptr;
    *error = S_OK;
    outgoing_bstr describing(m_description);
    outgoing_bstr restricted(m_message);
    *error = m_code;
    *description = describing.hand_over();
    *restrictedDescription = restricted.hand_over();
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;
}

// There is no reference to give, so success comes with a null string.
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

// The source is an empty but allocated BSTR, so this can run out of memory.
HRESULT error_information::GetSource(BSTR* source) noexcept {
    if (!source) return E_POINTER;
    *source = SysAllocStringLen(nullptr, 0);
    return *source ? S_OK : E_OUTOFMEMORY;
}

HRESULT error_information::GetDescription(BSTR* description) noexcept try {
    if (!description) return E_POINTER;
    *description = nullptr;
    *description = outgoing_bstr(m_message).hand_over();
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
