#include "factory_activation.h"

#include <string>
#include <utility>

#include "comkit/failure.h"
#include "comkit/trace.h"
#include "roapi.h"

namespace sysprops::channel {
namespace {

namespace trace = comkit::trace;

// A loaded library that is given back unless it delivered what was asked of it.
class library_handle {
public:
    explicit library_handle(HMODULE module) noexcept : m_module(module) {}
    library_handle(const library_handle&) = delete;
    library_handle& operator=(const library_handle&) = delete;
    ~library_handle() {
        if (m_module) FreeLibrary(m_module);
    }
    HMODULE get() const noexcept { return m_module; }
    void keep_loaded() noexcept { m_module = nullptr; }

private:
    HMODULE m_module;
};

PFNDLLGETACTIVATIONFACTORY find_entry(HMODULE module) noexcept {
    // Through the generic function pointer type, which converts to any other without warning.
    return reinterpret_cast<PFNDLLGETACTIVATIONFACTORY>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetActivationFactory")));
}

// Tries "A.B.dll" and then "A.dll" for the class "A.B.C"; asks each library that loads for the
// full class name.
bool activate_from_library(HSTRING className, REFIID iid, void** factory) {
    UINT32 length = 0;
    const char16_t* buffer = comkit::as_u16cstr(WindowsGetStringRawBuffer(className, &length));
    const std::u16string_view name(buffer, length);
    for (auto dot = name.rfind(u'.'); dot != std::u16string_view::npos && dot > 0; dot = name.rfind(u'.', dot - 1)) {
        const std::u16string file = std::u16string(name.substr(0, dot)) + u".dll";
        library_handle library(
            LoadLibraryExW(comkit::as_wcstr(file.c_str()), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
        const auto step = [&](const char* outcome) {
            if (trace::on(trace::channel::activation)) {
                trace::line(trace::channel::activation, "component",
                            "fallback " + trace::utf8(file) + " for " + trace::utf8(name) + ": " + outcome);
            }
        };
        if (!library.get()) {
            step("does not load");
            continue;
        }
        const PFNDLLGETACTIVATIONFACTORY entry = find_entry(library.get());
        if (!entry) {
            step("exports no DllGetActivationFactory");
            continue;
        }
        comkit::com_ptr<IActivationFactory> activation;
        if (FAILED(entry(className, activation.put())) || !activation) {
            step("has no such class");
            continue;
        }
        if (FAILED(activation->QueryInterface(iid, factory))) {
            step("its factory lacks the interface");
            continue;
        }
        step("found");
        library.keep_loaded();
        return true;
    }
    return false;
}

}  // namespace

void activate_factory(HSTRING className, REFIID iid, void** factory) {
    *factory = nullptr;
    HRESULT hr = RoGetActivationFactory(className, iid, factory);
    if (hr == CO_E_NOTINITIALIZED) {
        // The process joins the multithreaded apartment for good; the cookie is never given back.
        CO_MTA_USAGE_COOKIE cookie = nullptr;
        if (SUCCEEDED(CoIncrementMTAUsage(&cookie))) hr = RoGetActivationFactory(className, iid, factory);
    }
    if (SUCCEEDED(hr)) return;
    // Captured now: the walk below must not replace what the caller will be told.
    comkit::platform_failure first(hr, comkit::capture_error_info(hr));
    if (activate_from_library(className, iid, factory)) return;
    throw first;
}

}  // namespace sysprops::channel
