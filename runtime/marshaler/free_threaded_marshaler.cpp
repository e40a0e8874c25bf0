// The free-threaded marshaler: an aggregatable object whose inner IUnknown answers IUnknown and
// IMarshal. The IMarshal it hands out belongs to the controlling object: its IUnknown members
// go to `outer` (or to the inner object when there is no outer), and it holds no reference on
// `outer`, which owns the inner object.
#include "comkit/implements.h"
#include "core/allocation.h"

namespace {

class free_threaded_marshaler;

// Everything that would marshal across processes answers E_NOTIMPL: this platform has one
// process and its objects are all agile, so in-process callers never need a marshaled form.
class delegating_marshal final : public IMarshal {
public:
    delegating_marshal(IUnknown* controlling) noexcept : m_controlling(controlling) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept override {
        return m_controlling->QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return m_controlling->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return m_controlling->Release(); }

    HRESULT STDMETHODCALLTYPE GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID* clsid) noexcept override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID{};
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD* size) noexcept override {
        if (!size) return E_POINTER;
        *size = 0;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE MarshalInterface(IStream*, REFIID, void*, DWORD, void*, DWORD) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnmarshalInterface(IStream*, REFIID, void** object) noexcept override {
        if (!object) return E_POINTER;
        *object = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReleaseMarshalData(IStream*) noexcept override { return E_NOTIMPL; }
    // Nothing was marshaled, so there is nothing to disconnect.
    HRESULT STDMETHODCALLTYPE DisconnectObject(DWORD) noexcept override { return S_OK; }

private:
    IUnknown* m_controlling;
};

// The inner object: non_agile, so that it never asks for a marshaler of its own.
class free_threaded_marshaler final : public comkit::implements<free_threaded_marshaler, IUnknown, comkit::non_agile>,
                                      public runtime::runtime_allocated {
    using base = comkit::implements<free_threaded_marshaler, IUnknown, comkit::non_agile>;

public:
    explicit free_threaded_marshaler(IUnknown* outer) noexcept : m_marshal(outer ? outer : identity()) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept override {
        if (!object) return E_POINTER;
        if (riid == IMarshal::iid) {
            *object = static_cast<IMarshal*>(&m_marshal);
            m_marshal.AddRef();
            return S_OK;
        }
        return base::QueryInterface(riid, object);
    }

private:
    delegating_marshal m_marshal;
};

}  // namespace

extern "C" HRESULT WINAPI CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler) try {
    if (!marshaler) return E_POINTER;
    *marshaler = nullptr;
    *marshaler = comkit::make_self<free_threaded_marshaler>(outer).detach()->identity();
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;
}
