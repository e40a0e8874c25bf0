// The whole chain as an application meets it: the component activated by class name through the
// runtime, the real RPC client, and the simulated service in a process of its own. Each test gets
// a private world (temp folder, a private endpoint, a fresh copy of the sample profile, a journal).
// What differs by platform sits behind service_child.h (how the service starts and ends) and
// service_host.h (where endpoints live); the tests are the same everywhere.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h"
#include "comkit/com_ptr.h"
#include "leak_check.h"
#include "service_host.h"

namespace e2e {

namespace sdk = ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK;
using statics_type = sdk::ISystemPropertiesHelperNativeStatics;

// The component's unload check, resolved through the platform's loader. S_OK when no object of
// the component lives; it then also gives back the factories that the component cached.
HRESULT component_can_unload_now();

// A temp folder with its private endpoint, profile and journal, pointed at by the RPC client's
// settings; the service started in it on demand. Everything goes when this goes.
class private_world {
public:
    private_world();
    private_world(const private_world&) = delete;
    private_world& operator=(const private_world&) = delete;
    ~private_world();

    // Starts (or restarts) the service with this world's --profile, --journal and endpoint,
    // then `extra`.
    void start_service(std::vector<std::string> extra = {});
    // Ends the service (a crash leaves whatever the service would have removed behind).
    void stop_service(ending how);

    std::vector<std::string> journal_lines() const;
    std::string profile_text() const;

    const std::string& root() const { return m_endpoint.root(); }
    std::string profile;  // UTF-8 paths
    std::string journal;

private:
    private_endpoint m_endpoint;
    std::unique_ptr<service_child> m_service;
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
