#include "fake_rpc_client.h"

#include <deque>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "ZVRpcClient_Native.h"
#include "comkit/failure.h"
#include "comkit/implements.h"
#include "comkit/result_slot.h"

namespace test_support {
namespace {

using ABI::ZVRpcClient_Native::IRpcClientStatics;

const HRESULT server_unavailable = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);

ScriptedAnswer initial_default_answer() { return {S_OK, 0, u"{}", {}}; }

// What the current FakeRpcClient scripts. Process-wide, because factories that a component
// cached in an earlier test must answer for the current one.
class script {
public:
    void begin(FactoryKind kind) {
        const std::lock_guard lock(m_mutex);
        if (m_live) throw std::logic_error("only one FakeRpcClient may exist at a time");
        m_live = true;
        m_kind = kind;
        m_queued.clear();
        m_default = initial_default_answer();
        m_calls.clear();
        m_activations = 0;
    }
    void end() noexcept {
        std::function<void()> hook;  // destroyed outside the lock: it may hold anything
        const std::lock_guard lock(m_mutex);
        m_live = false;
        m_queued.clear();
        m_calls.clear();
        std::swap(hook, m_hook);
    }

    void queue(ScriptedAnswer answer) {
        const std::lock_guard lock(m_mutex);
        m_queued.push_back(std::move(answer));
    }
    void set_default(ScriptedAnswer answer) {
        const std::lock_guard lock(m_mutex);
        m_default = std::move(answer);
    }
    void set_kind(FactoryKind kind) {
        const std::lock_guard lock(m_mutex);
        m_kind = kind;
    }
    void set_hook(std::function<void()> hook) {
        const std::lock_guard lock(m_mutex);
        std::swap(hook, m_hook);
    }
    std::vector<RecordedCall> calls() const {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int activations() const {
        const std::lock_guard lock(m_mutex);
        return m_activations;
    }

    FactoryKind count_activation() {
        const std::lock_guard lock(m_mutex);
        ++m_activations;
        return m_kind;
    }

    // Records the call and hands back the hook to run before answering; false when no
    // FakeRpcClient is current.
    bool record(RecordedCall call, std::function<void()>& hook) {
        const std::lock_guard lock(m_mutex);
        if (!m_live) return false;
        m_calls.push_back(std::move(call));
        hook = m_hook;
        return true;
    }
    ScriptedAnswer next_answer() {
        const std::lock_guard lock(m_mutex);
        if (!m_live) return {server_unavailable, 0, {}, {}};
        if (m_queued.empty()) return m_default;
        ScriptedAnswer next = std::move(m_queued.front());
        m_queued.pop_front();
        return next;
    }

private:
    mutable std::mutex m_mutex;
    bool m_live = false;
    FactoryKind m_kind = FactoryKind::agile;
    std::deque<ScriptedAnswer> m_queued;
    ScriptedAnswer m_default = initial_default_answer();
    std::function<void()> m_hook;
    std::vector<RecordedCall> m_calls;
    int m_activations = 0;
};

script g_script;

// The units of a borrowed string, exactly as they are.
std::u16string units_of(HSTRING handle) {
    UINT32 length = 0;
    const char16_t* buffer = comkit::as_u16cstr(WindowsGetStringRawBuffer(handle, &length));
    return {buffer, length};
}

template <typename... Markers>
struct rpc_client_factory final
    : comkit::implements<rpc_client_factory<Markers...>, IActivationFactory, IRpcClientStatics, Markers...> {
    static constexpr std::u16string_view class_name = RuntimeClass_ZVRpcClient_Native_RpcClient;

    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override {
        if (!instance) return E_POINTER;
        *instance = nullptr;
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE Reserved() noexcept override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE SendCommand(HSTRING endpointName, HSTRING serviceName, UINT32 commandId,
                                          HSTRING requestText, HSTRING* responseText,
                                          INT32* resultCode) noexcept override try {
        if (!responseText || !resultCode) return E_POINTER;
        *responseText = nullptr;
        *resultCode = 0;
        std::function<void()> hook;
        if (!g_script.record({units_of(endpointName), units_of(serviceName), commandId, units_of(requestText)}, hook)) {
            return server_unavailable;
        }
        if (hook) hook();
        ScriptedAnswer answer = g_script.next_answer();
        if (FAILED(answer.hresult)) {
            const comkit::hstring message(answer.error_message);
            RoOriginateError(answer.hresult, message.get());
            return answer.hresult;
        }
        comkit::hand_over(comkit::hstring(answer.response), responseText);
        *resultCode = answer.result_code;
        return answer.hresult;
    } catch (...) {
        return comkit::to_hresult();
    }
};

using agile_factory = rpc_client_factory<>;
using non_agile_factory = rpc_client_factory<comkit::non_agile>;

// Every activation makes a new factory, so that a test sees how often a component asks.
HRESULT WINAPI make_factory(HSTRING, IActivationFactory** factory) noexcept try {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    if (g_script.count_activation() == FactoryKind::agile) {
        *factory = comkit::as_interface<IActivationFactory>(comkit::make_self<agile_factory>()).detach();
    } else {
        *factory = comkit::as_interface<IActivationFactory>(comkit::make_self<non_agile_factory>()).detach();
    }
    return S_OK;
} catch (...) {
    return comkit::to_hresult();
}

}  // namespace

HRESULT make_registered_factory(HSTRING className, IActivationFactory** factory) noexcept {
    return make_factory(className, factory);
}

FakeRpcClient::FakeRpcClient(FactoryKind kind) {
    g_script.begin(kind);
    // The runtime keeps its own copy of the class name.
    HSTRING_HEADER header{};
    HSTRING class_name = nullptr;
    const std::u16string_view name = RuntimeClass_ZVRpcClient_Native_RpcClient;
    HRESULT hr = WindowsCreateStringReference(comkit::as_wcstr(name.data()), static_cast<UINT32>(name.size()), &header,
                                              &class_name);
    PFNGETACTIVATIONFACTORY callback = &make_factory;
    RO_REGISTRATION_COOKIE cookie = nullptr;
    if (SUCCEEDED(hr)) hr = RoRegisterActivationFactories(&class_name, &callback, 1, &cookie);
    m_registration = cookie;
    if (FAILED(hr)) {
        g_script.end();
        throw std::runtime_error("the fake RPC client could not register: HRESULT " + std::to_string(hr));
    }
}

FakeRpcClient::~FakeRpcClient() {
    // A runtime that keeps no in-process registration (Wine) hands back no cookie, and there is
    // nothing to revoke (its RoRevokeActivationFactories is not implemented).
    if (m_registration) RoRevokeActivationFactories(static_cast<RO_REGISTRATION_COOKIE>(m_registration));
    g_script.end();
}

void FakeRpcClient::answer(INT32 result_code, std::u16string response) {
    g_script.queue({S_OK, result_code, std::move(response), {}});
}
void FakeRpcClient::answer(ScriptedAnswer answer) { g_script.queue(std::move(answer)); }
void FakeRpcClient::answer_by_default(ScriptedAnswer answer) { g_script.set_default(std::move(answer)); }
void FakeRpcClient::set_factory_kind(FactoryKind kind) { g_script.set_kind(kind); }
void FakeRpcClient::on_send(std::function<void()> hook) { g_script.set_hook(std::move(hook)); }
std::vector<RecordedCall> FakeRpcClient::calls() const { return g_script.calls(); }
int FakeRpcClient::activations() const { return g_script.activations(); }
std::int64_t FakeRpcClient::live_objects() { return comkit::module_object_count.load(); }

}  // namespace test_support

extern "C" std::int64_t FakeRpcClient_LiveObjects() { return test_support::FakeRpcClient::live_objects(); }

#if defined(_WIN32)
// Windows may keep no in-process registration (Wine's RoRegisterActivationFactories records
// nothing), so the fake is also a library that the registry names for the RPC client's class:
// loaded there, it is the module that the test linked, and it answers for the current script.
extern "C" __declspec(dllexport) HRESULT WINAPI DllGetActivationFactory(HSTRING classId, IActivationFactory** factory) {
    return test_support::make_registered_factory(classId, factory);
}
extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }
#endif
