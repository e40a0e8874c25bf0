// The whole chain as an application meets it: the component activated by class name through the
// runtime, the real RPC client, and the simulated service in a process of its own. Each test gets
// a private world (temp folder, runtime folder, a fresh copy of the sample profile, a journal).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h"
#include "comkit/com_ptr.h"
#include "leak_check.h"
#include "service_process.h"

namespace e2e {

namespace sdk = ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK;
using statics_type = sdk::ISystemPropertiesHelperNativeStatics;

// The component's unload check, resolved through the platform's loader. S_OK when no object of
// the component lives; it then also gives back the factories that the component cached.
HRESULT component_can_unload_now();

// A temp folder with its runtime folder, profile and journal, pointed at by the RPC client's
// settings; the service started in it on demand. Everything goes when this goes.
class private_world {
public:
    private_world();
    private_world(const private_world&) = delete;
    private_world& operator=(const private_world&) = delete;
    ~private_world();

    // Starts (or restarts) the service with this world's --profile, --runtime-dir and
    // --journal, then `extra`.
    transport_test::service_process& start_service(std::vector<std::string> extra = {});
    // Ends the service by `signal` (SIGKILL leaves its socket behind, as a crash does).
    void stop_service(int signal);
    transport_test::service_process& service() { return *m_service; }

    std::vector<std::string> journal_lines() const;
    std::string profile_text() const;

    std::string root;
    std::string runtime_dir;
    std::string profile;
    std::string journal;

private:
    void end_service();

    std::unique_ptr<transport_test::service_process> m_service;
    pid_t m_service_pid = -1;
};

class ChainTest : public test_support::LeakCheckedTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void release_caches() override { component_can_unload_now(); }

    statics_type* statics() const { return m_statics.get(); }
    private_world& world() { return *m_world; }

private:
    std::unique_ptr<private_world> m_world;
    comkit::com_ptr<statics_type> m_statics;
};

// Activates the helper class's statics by class name, as an application does.
comkit::com_ptr<statics_type> activate_statics();

}  // namespace e2e
