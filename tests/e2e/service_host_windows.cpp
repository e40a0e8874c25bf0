// The fixture's platform pieces on Windows: a pipe-name prefix of each world's own.
#include <windows.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "object_owner.h"
#include "win32/account_sid.h"
#include "win32/error_text.h"
#include "win32/text.h"
#include "service_host.h"

namespace e2e {
namespace {

constexpr const char* default_call_timeout_ms = "5000";

}  // namespace

private_endpoint::private_endpoint() {
    static std::atomic<unsigned> worlds{0};
    const std::string name = "zv-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(worlds.fetch_add(1)) + "-" + std::to_string(GetTickCount64() % 100000);
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) throw std::runtime_error("no temp folder");
    const std::wstring folder = std::wstring(temp, length) + win32::wide(name);
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        const std::string why = win32::last_error_text();
        throw std::runtime_error("cannot make " + win32::narrow(folder) + ": " + why);
    }
    m_root = win32::narrow(folder);
    // The pipe's name starts with it: no two worlds, in this or another test process, meet.
    const std::string pipe_prefix = name + ".";
    m_service_options = {"--pipe-prefix", pipe_prefix};
    set_setting("ZV_RPC_PIPE_PREFIX", pipe_prefix.c_str());
    set_setting("ZV_RPC_TIMEOUT_MS", default_call_timeout_ms);
    // The service runs as this user: its pipe's owner is the one every object made here gets.
    set_setting("ZV_RPC_SERVICE_SID", test_support::owner_of_new_objects().c_str());
}

private_endpoint::~private_endpoint() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(win32::wide(m_root)), ignored);
    set_setting("ZV_RPC_PIPE_PREFIX", nullptr);
    set_setting("ZV_RPC_TIMEOUT_MS", nullptr);
    set_setting("ZV_RPC_SERVICE_SID", nullptr);
}

// The C runtime's copy, which getenv reads, and the process's own, which children inherit: the
// runtime's _putenv sets both.
void set_setting(const char* name, const char* value) { _putenv_s(name, value ? value : ""); }

// The service always serves its own account, which is this test's: denied, so that the service
// serves no one here (every Wine process runs as one user).
std::vector<std::string> serving_another_user_only() {
    std::string why;
    const std::optional<win32::account_sid> self = win32::this_process_user(why);
    if (!self) throw std::runtime_error("cannot read this process's user: " + why);
    return {"--allow-sid", "S-1-5-21-1004336348-1177238915-682003330-4242", "--deny-sid", self->text()};
}

}  // namespace e2e
