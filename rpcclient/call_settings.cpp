#include "call_settings.h"

#include <pthread.h>

#include <array>
#include <new>

#include "rpc_failure.h"
#include "transport.h"
#include "wire/endpoint_name.h"

namespace zvrpc {
namespace {

// The settings read_client_settings reads beside the transport's own.
constexpr std::array<const char*, 1> call_setting_names = {"ZV_RPC_TIMEOUT_MS"};

// A thread-specific key rather than a thread_local object: the mingw-w64 runtime destroys
// thread_local objects that have destructors on freed storage. Never deleted: a thread may end
// after the process's static objects have gone.
struct thread_key {
    pthread_key_t key{};
    bool made = false;
    thread_key() {
        made = pthread_key_create(&key, [](void* ended) { delete static_cast<call_settings*>(ended); }) == 0;
    }
};

}  // namespace

call_settings& call_settings::of_this_thread(std::unique_ptr<call_settings>& spare) {
    static const thread_key* const key = new thread_key;
    if (key->made) {
        if (void* const mine = pthread_getspecific(key->key)) return *static_cast<call_settings*>(mine);
        auto made = std::unique_ptr<call_settings>(new (std::nothrow) call_settings);
        if (made && pthread_setspecific(key->key, made.get()) == 0) return *made.release();
    }
    spare = std::make_unique<call_settings>();
    return *spare;
}

void call_settings::update(std::u16string_view endpoint_name) {
    if (endpoint_name != m_endpoint_name) {
        if (!is_endpoint_name(endpoint_name)) {
            comkit::throw_failure(
                E_INVALIDARG,
                "an endpoint name is a plain name of letters, digits, '_', '-' and '.', not starting with '.'");
        }
        m_purpose.reset();
        m_endpoint_name.clear();
        m_endpoint.assign(endpoint_name.begin(), endpoint_name.end());  // ASCII, checked above
        m_endpoint_name = endpoint_name;
    }
    read_setting_texts(call_setting_names, m_present_texts);
    if (!m_settings || m_present_texts != m_texts) {
        m_settings.reset();
        m_purpose.reset();
        m_settings = read_client_settings();
        m_texts.swap(m_present_texts);
    }
    if (!m_purpose) m_purpose = purpose_of(m_settings->transport, m_endpoint);
}

}  // namespace zvrpc
