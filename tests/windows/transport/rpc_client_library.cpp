#include "rpc_client_library.h"

#include <windows.h>

#include <stdexcept>

#include "comkit/hstring.h"
#include "send_command_slot.h"

namespace transport_test {
namespace {

HMODULE library() {
    // If loading throws, the static stays uninitialized and the next call tries again.
    static const HMODULE loaded = [] {
        std::wstring path(MAX_PATH, L'\0');
        // Cut to the length returned, then to the last separator: "C:\t\tests.exe" leaves "C:\t\"
        // before the library's name is added.
        path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
        path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"ZVRpcClient_Native.dll";
        // Kept for the life of the process, as the component keeps it while it calls.
        const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) throw std::runtime_error("cannot load ZVRpcClient_Native.dll: " + std::to_string(GetLastError()));
        return module;
    }();
    return loaded;
}

template <typename Function>
Function export_of(const char* name) {
    const FARPROC found = GetProcAddress(library(), name);
    if (!found) throw std::runtime_error(std::string("ZVRpcClient_Native.dll does not export ") + name);
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

}  // namespace

rpc_client_library::rpc_client_library() {
    const comkit::hstring name(RuntimeClass_ZVRpcClient_Native_RpcClient);
    comkit::com_ptr<IActivationFactory> factory;
    const HRESULT got = export_of<PFNDLLGETACTIVATIONFACTORY>("DllGetActivationFactory")(name.get(), factory.put());
    if (FAILED(got)) throw std::runtime_error("DllGetActivationFactory failed: " + std::to_string(got));
    if (FAILED(factory.as(m_statics))) throw std::runtime_error("the factory has no IRpcClientStatics");
}

call_outcome rpc_client_library::send(std::uint32_t command_id, std::u16string_view request,
                                      std::u16string_view endpoint_name) const {
    const comkit::hstring endpoint_text(endpoint_name), service_text(service), request_text(request);
    call_outcome outcome;
    comkit::hstring response;
    INT32 code = 0x7EEEEEEE;
    outcome.hr = test_support::send_command_by_slot(m_statics.get(), endpoint_text.get(), service_text.get(),
                                                    command_id, request_text.get(), response.put(), &code);
    if (SUCCEEDED(outcome.hr)) {
        outcome.result_code = code;
        outcome.response = std::u16string(response.view());
    }
    return outcome;
}

// Static, so that it can be asked after the client is gone.
HRESULT rpc_client_library::can_unload() { return export_of<PFNDLLCANUNLOADNOW>("DllCanUnloadNow")(); }

}  // namespace transport_test
