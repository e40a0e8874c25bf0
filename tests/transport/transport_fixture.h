// A private world per test: a temp folder with its own runtime folder, a copy of the sample
// profile and a journal; the service started in it on demand; the RPC client activated as an
// application does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "leak_check.h"
#include "rpc_caller.h"
#include "service_child.h"

namespace transport_test {

using test_support::binary_folder;
using test_support::ending;
using test_support::service_child;

class TransportTest : public test_support::LeakCheckedTest {
protected:
    void SetUp() override;
    void TearDown() override;

public:  // table rows arrange the world through these
    // Starts the service with --profile, --runtime-dir and --journal of this test, then `extra`.
    service_child& start_service(std::vector<std::string> extra = {});
    service_child& service() { return *m_service; }

    const rpc_caller& client() const { return *m_client; }
    call_outcome send(std::uint32_t command_id, std::u16string_view request) const {
        return m_client->send(command_id, request);
    }

    std::vector<std::string> journal_lines() const;
    std::string profile_bytes() const;

    std::string m_root;         // the test's temp folder
    std::string m_runtime_dir;  // <root>/run, made by the service
    std::string m_profile;      // <root>/device.json
    std::string m_journal;      // <root>/journal.log

private:
    std::unique_ptr<service_child> m_service;
    std::optional<rpc_caller> m_client;
};

}  // namespace transport_test
