// An in-process factory that counts its activations, and a registration that ends with its scope.
#pragma once

#include <atomic>

#include "comkit/hstring.h"
#include "comkit/implements.h"
#include "roapi.h"

namespace runtime_tests {

struct counting_factory final : comkit::implements<counting_factory, IActivationFactory> {
    static constexpr std::u16string_view class_name = u"Test.InProcess.Factory";
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override {
        if (!instance) return E_POINTER;
        *instance = nullptr;
        // The instance handed out is the factory itself. copy_from adds a reference and detach
        // passes it to the caller, so the factory lives until both the factory pointer and the
        // instance are released.
        comkit::com_ptr<counting_factory> self = comkit::com_ptr<counting_factory>::copy_from(this);
        *instance = static_cast<IInspectable*>(static_cast<IActivationFactory*>(self.detach()));
        return S_OK;
    }
};

// Being inline, this is one counter for the whole test program. Nothing here resets it, so compare
// it with a value read beforehand.
inline std::atomic<int> in_process_requests{0};

// The class name is ignored, so one callback serves whatever name it is registered under. The
// caller owns the reference that detach gives up.
inline HRESULT WINAPI make_counting_factory(HSTRING, IActivationFactory** factory) {
    ++in_process_requests;
    *factory = comkit::make_self<counting_factory>().detach();
    return S_OK;
}

class scoped_registration {
public:
    explicit scoped_registration(std::u16string_view className,
                                 PFNGETACTIVATIONFACTORY callback = make_counting_factory)
        : m_name(className) {
        HSTRING names[] = {m_name.get()};
        PFNGETACTIVATIONFACTORY callbacks[] = {callback};
        m_status = RoRegisterActivationFactories(names, callbacks, 1, &m_cookie);
    }
    // A copy would hold the same cookie and revoke the registration a second time.
    scoped_registration(const scoped_registration&) = delete;
    scoped_registration& operator=(const scoped_registration&) = delete;
    ~scoped_registration() { RoRevokeActivationFactories(m_cookie); }
    // The constructor does not report a failure, so a test that depends on the registration has to
    // check this.
    HRESULT status() const noexcept { return m_status; }

private:
    comkit::hstring m_name;
    RO_REGISTRATION_COOKIE m_cookie = nullptr;
    HRESULT m_status = E_FAIL;
};

// The factory is released on return and just the result code is kept. After a failure the thread's
// error information remains for the caller to read or clear.
inline HRESULT activation_result(std::u16string_view className) {
    comkit::com_ptr<IActivationFactory> factory;
    const comkit::hstring name(className);
    return RoGetActivationFactory(name.get(), comkit::iid_of<IActivationFactory>(), factory.put_void());
}

}  // namespace runtime_tests
