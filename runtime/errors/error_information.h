// The error information that RoOriginateError makes: one object that answers IErrorInfo and
// IRestrictedErrorInfo, and keeps the language exception alive with it.
#pragma once

#include <string>

#include "comkit/implements.h"
#include "core/allocation.h"
#include "restrictederrorinfo.h"

namespace runtime {

class error_information final : public comkit::implements<error_information, IRestrictedErrorInfo, IErrorInfo>,
                                public runtime_allocated {
public:
    error_information(HRESULT code, std::u16string message, comkit::com_ptr<IUnknown> languageException);

    HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error, BSTR* restrictedDescription,
                                              BSTR* capabilitySid) noexcept override;
    HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) noexcept override;

    HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) noexcept override;
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) noexcept override;
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) noexcept override;
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) noexcept override;
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) noexcept override;

private:
    HRESULT m_code;
    std::u16string m_description;  // of the HRESULT
    std::u16string m_message;      // the originator's, or the description when it gave none
    comkit::com_ptr<IUnknown> m_language_exception;
};

}  // namespace runtime
