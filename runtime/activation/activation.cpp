// RoGetActivationFactory and RoActivateInstance. A class comes from, in order: an in-process
// registration, a built-in or registered library. No factory is cached: every call asks its
// source again, so that the component's own factory cache stays observable.
#include <string>

#include "activation/apartments.h"
#include "activation/class_registry.h"
#include "activation/component_libraries.h"
#include "activation/registrations.h"
#include "comkit/com_ptr.h"
#include "comkit/trace.h"
#include "test_hooks.h"
#include "roerrorapi.h"
#include "text/utf.h"

namespace {

// Fails with `code`, leaving a message for the caller's thread.
HRESULT originate(HRESULT code, const std::string& message) noexcept {
    const std::u16string text = runtime::to_utf16(message);
    HSTRING handle = nullptr;
    // `code` is returned even when the string cannot be made: only the message is lost then. The
    // handle belongs to this function, so it is deleted once the error is originated.
    if (SUCCEEDED(WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &handle))) {
        RoOriginateError(code, handle);
        WindowsDeleteString(handle);
    }
    return code;
}

HRESULT query_factory(const comkit::com_ptr<IActivationFactory>& factory, REFIID iid, void** result) noexcept {
    // A source may report success and still leave no factory; that becomes E_NOINTERFACE instead
    // of a call through null.
    if (!factory) return E_NOINTERFACE;
    return factory->QueryInterface(iid, result);
}

HRESULT factory_of(HSTRING activatableClassId, REFIID iid, void** factory) {
    UINT32 length = 0;
    const WCHAR* name = WindowsGetStringRawBuffer(activatableClassId, &length);
    // A view into the HSTRING's own buffer, not a copy, so it must not outlive the caller's
    // string.
    const std::u16string_view className(name, length);
    const std::string printable = runtime::to_utf8(className);

    // Checked before any source is asked. A thread that never called RoInitialize still passes
    // while another thread is initialised multithreaded or an MTA usage is held.
    if (!runtime::thread_may_activate()) {
        return originate(CO_E_NOTINITIALIZED,
                         "RoGetActivationFactory: this thread has not initialised the runtime "
                         "and the process has no multithreaded apartment");
    }
    comkit::com_ptr<IActivationFactory> found;
    if (const auto callback = runtime::registered_callback(className)) {
        // A registration is final: when its callback fails, that code is returned as it is and no
        // library is tried.
        if (const HRESULT hr = (*callback)(activatableClassId, found.put()); FAILED(hr)) return hr;
        return query_factory(found, iid, factory);
    }
    const auto library = runtime::library_of_class(className);
    if (!library) return originate(REGDB_E_CLASSNOTREG, "Class not registered: " + printable);
    const runtime::library_entry entry = runtime::component_library(*library);
    // The entry carries the library's own failure, so its status has to be checked before
    // get_factory is called.
    if (FAILED(entry.status)) {
        return originate(entry.status, "Cannot activate " + printable + " from " + *library + ": " + entry.detail);
    }
    if (const HRESULT hr = entry.get_factory(activatableClassId, found.put()); FAILED(hr)) return hr;
    return query_factory(found, iid, factory);
}

}  // namespace

extern "C" {

// The function try block turns whatever is thrown inside, such as a failed string allocation, into
// E_OUTOFMEMORY, so that no exception crosses the C interface.
HRESULT WINAPI RoGetActivationFactory(HSTRING activatableClassId, REFIID iid, void** factory) try {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    // Placed after the null store, so an injected fault leaves the caller a null factory too. It
    // returns ahead of the trace line and is therefore not traced.
    if (const HRESULT fault = platform::test_hooks::fault_at(PlatformFault_Activation); FAILED(fault)) return fault;
    const HRESULT hr = factory_of(activatableClassId, iid, factory);
    if (comkit::trace::on(comkit::trace::channel::activation)) {
        comkit::trace::line(
            comkit::trace::channel::activation, "runtime",
            "RoGetActivationFactory " + comkit::trace::utf8(activatableClassId) + ": " + comkit::trace::hex(hr));
    }
    return hr;
} catch (...) {
    return E_OUTOFMEMORY;
}

HRESULT WINAPI RoActivateInstance(HSTRING activatableClassId, IInspectable** instance) {
    if (!instance) return E_POINTER;
    *instance = nullptr;
    comkit::com_ptr<IActivationFactory> factory;
    // Going through the exported function applies the apartment check, the fault hook and the
    // trace here as well.
    if (const HRESULT hr = RoGetActivationFactory(activatableClassId, IActivationFactory::iid, factory.put_void());
        FAILED(hr)) {
        return hr;
    }
    return factory->ActivateInstance(instance);
}
}
