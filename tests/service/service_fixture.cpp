#include "service_fixture.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "wtf8.h"

namespace service_test {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Code 0 with response "{}" gives "0 {}". The code is written in decimal, so 0x20000008 starts the
// text as "536870920 ".
std::string answer_text(const std::optional<zvrpc::response_frame>& answer) {
    if (!answer) return "no answer";
    return std::to_string(answer->result_code) + " " + sysprops::to_file_text(answer->response);
}

void ServiceTest::SetUp() {
    LeakCheckedTest::SetUp();
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char root[] = "/tmp/zv-service-XXXXXX";
    if (!::mkdtemp(root)) throw std::runtime_error("mkdtemp failed");
    m_root = root;
    m_profile = m_root + "/device.json";
    m_runtime_dir = m_root + "/run";
    m_log = m_root + "/service.log";
    std::filesystem::copy_file(binary_folder() + "/profiles/sample-device.json", m_profile);
}

void ServiceTest::TearDown() {
    // A sanitizer report in the service shows as a status other than 0.
    if (m_service && m_service->running()) {
        EXPECT_EQ(m_service->end(ending::clean), 0) << log_text();
    }
    m_service.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
    LeakCheckedTest::TearDown();
}

service_child& ServiceTest::launch_service(service_launch how) {
    const std::vector<std::string> own = {"--profile", m_profile, "--runtime-dir", m_runtime_dir};
    how.arguments.insert(how.arguments.begin(), own.begin(), own.end());
    if (how.log_file.empty()) how.log_file = m_log;
    m_service.reset();
    m_service = std::make_unique<service_child>(how);
    return *m_service;
}

service_child& ServiceTest::start(std::vector<std::string> extra) {
    service_launch how;
    how.arguments = std::move(extra);
    service_child& started = launch_service(std::move(how));
    m_socket = started.wait_until_listening();
    return started;
}

std::string ServiceTest::answer(std::uint32_t command_id, std::u16string_view request) const {
    return answer_text(call(m_socket, command_id, request));
}

std::string ServiceTest::log_text() const { return read_file(m_log); }

}  // namespace service_test
