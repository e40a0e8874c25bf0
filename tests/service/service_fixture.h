// A private world per test: a temp folder with a copy of the sample profile, a runtime folder
// and the service's log; the service started in it on demand and spoken to over its socket.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "leak_check.h"
#include "service_child.h"
#include "service_socket.h"

namespace service_test {

using test_support::binary_folder;
using test_support::ending;
using test_support::service_child;
using test_support::service_launch;

class ServiceTest : public test_support::LeakCheckedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the service on this test's profile and runtime folder with `extra` arguments, and
    // waits until it listens.
    service_child& start(std::vector<std::string> extra = {});
    // Starts it the way `how` says (the profile, log and runtime folder are added) and waits
    // for nothing.
    service_child& launch_service(service_launch how);
    service_child& service() { return *m_service; }

    // The answer as "<code> <response>", or "no answer".
    std::string answer(std::uint32_t command_id, std::u16string_view request = u"{}") const;

    std::string log_text() const;

    std::string m_root;         // the test's temp folder
    std::string m_profile;      // <root>/device.json, a copy of the sample
    std::string m_runtime_dir;  // <root>/run
    std::string m_log;          // <root>/service.log
    std::string m_socket;       // where the running service listens

private:
    std::unique_ptr<service_child> m_service;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
std::string answer_text(const std::optional<zvrpc::response_frame>& answer);

// Common result codes, in the form answer() gives them.
inline const std::string persist_failed = std::to_string(0x20000008) + " ";

}  // namespace service_test
