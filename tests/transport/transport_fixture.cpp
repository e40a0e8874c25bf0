#include "transport_fixture.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace transport_test {
namespace {

// A file that cannot be opened reads as empty, so journal_lines() gives no lines before a journal
// exists.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

void TransportTest::SetUp() {
    LeakCheckedTest::SetUp();
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char root[] = "/tmp/zv-transport-XXXXXX";
    if (!::mkdtemp(root)) throw std::runtime_error("mkdtemp failed");
    m_root = root;
    m_runtime_dir = m_root + "/run";
    m_profile = m_root + "/device.json";
    m_journal = m_root + "/journal.log";
    std::filesystem::copy_file(binary_folder() + "/profiles/sample-device.json", m_profile);
    ::setenv("ZV_RPC_RUNTIME_DIR", m_runtime_dir.c_str(), 1);
    ::unsetenv("ZV_RPC_TIMEOUT_MS");
    ::unsetenv("ZV_RPC_SERVICE_UID");
    m_client.emplace();
}

void TransportTest::TearDown() {
    // A sanitizer report in the service shows as a status other than 0.
    if (m_service && m_service->running()) {
        EXPECT_EQ(m_service->end(ending::clean), 0) << "the service did not stop cleanly";
    }
    m_service.reset();
    m_client.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
    ::unsetenv("ZV_RPC_TIMEOUT_MS");
    ::unsetenv("ZV_RPC_SERVICE_UID");
    LeakCheckedTest::TearDown();
}

service_child& TransportTest::start_service(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--profile",   m_profile,   "--runtime-dir",
                                          m_runtime_dir, "--journal", m_journal};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    m_service.reset();
    m_service = test_support::start_service(std::move(arguments));
    return *m_service;
}

std::vector<std::string> TransportTest::journal_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(read_all(m_journal));
    // A final newline adds no empty line: "a\nb\n" gives two.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string TransportTest::profile_bytes() const { return read_all(m_profile); }

}  // namespace transport_test
