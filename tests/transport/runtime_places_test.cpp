// Where the client looks for the service when nothing says where, what it tells when it finds
// none, and that a folder is judged and used through one descriptor: a link in its place is
// not followed, and a folder is trusted by its owner and mode alone.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <initializer_list>
#include <optional>
#include <string>

#include "endpoint_folder.h"
#include "wire/unix/runtime_dir.h"
#include "raw_peer.h"
#include "rpc_status.h"
#include "transport_fixture.h"

namespace transport_test {
namespace {

using test_support::server_unavailable;

// The test's world, without ZV_RPC_RUNTIME_DIR: the caller's $XDG_RUNTIME_DIR is <root>/xdg.
class RuntimePlacesTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        if (const char* xdg = std::getenv("XDG_RUNTIME_DIR")) m_saved_xdg = xdg;
        m_xdg = m_root + "/xdg";
        ASSERT_EQ(::mkdir(m_xdg.c_str(), 0700), 0);
        ::unsetenv("ZV_RPC_RUNTIME_DIR");
        ::setenv("XDG_RUNTIME_DIR", m_xdg.c_str(), 1);
    }
    void TearDown() override {
        if (m_saved_xdg) {
            ::setenv("XDG_RUNTIME_DIR", m_saved_xdg->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        TransportTest::TearDown();
    }

    // The places after the caller's own, which belong to the machine: a service there would
    // answer what these tests expect to go unanswered.
    static bool machine_has_an_endpoint() {
        for (const zvrpc::runtime_place& place : zvrpc::runtime_places_from_environment()) {
            struct stat entry {};
            if (::stat(zvrpc::socket_path(place.dir, "ZVSysInfoRpcEndpoint").c_str(), &entry) == 0) return true;
        }
        return false;
    }

    std::string m_xdg;
    std::optional<std::string> m_saved_xdg;
};

TEST_F(RuntimePlacesTest, LooksInOrderAndOnlyWhereTheSettingSays) {
    const std::string tmp = "/tmp/zv-rpc-" + std::to_string(::getuid());
    const auto dirs = [] {
        std::string all;
        for (const zvrpc::runtime_place& place : zvrpc::runtime_places_from_environment()) {
            all += place.dir + (place.system ? "(system) " : " ");
        }
        return all;
    };
    EXPECT_EQ(dirs(), m_xdg + "/zv-rpc /run/zv-rpc(system) " + tmp + " ");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(dirs(), "/run/zv-rpc(system) " + tmp + " ");
    ::setenv("ZV_RPC_RUNTIME_DIR", "/somewhere/else", 1);
    EXPECT_EQ(dirs(), "/somewhere/else ") << "a setting names the one place";
}

TEST_F(RuntimePlacesTest, FindsTheServiceInTheUsersRuntimeFolder) {
    start_service({"--runtime-dir", m_xdg + "/zv-rpc"});
    const call_outcome got = send(0, u"{}");
    EXPECT_EQ(got.hr, S_OK) << utf8(got.message);
}

TEST_F(RuntimePlacesTest, NamesEveryPlaceAndHowToStartAService) {
    if (machine_has_an_endpoint()) GTEST_SKIP() << "a service of this machine listens in one of the places";
    ASSERT_EQ(::mkdir((m_xdg + "/zv-rpc").c_str(), 0700), 0);
    const call_outcome got = send(0, u"{}");
    const std::string message = utf8(got.message);
    EXPECT_EQ(got.hr, server_unavailable) << message;
    for (const std::string& expected : std::initializer_list<std::string>{
             "no service is listening", m_xdg + "/zv-rpc (no socket ZVSysInfoRpcEndpoint.sock)",
             std::string("/run/zv-rpc ("), "/tmp/zv-rpc-" + std::to_string(::getuid()) + " (",
             std::string("sysprops-service --profile"), std::string("systemctl start sysprops-service.socket")}) {
        EXPECT_NE(message.find(expected), std::string::npos) << "missing: " << expected << "\nin: " << message;
    }
}

TEST_F(RuntimePlacesTest, FollowsNoLinkInPlaceOfTheFolder) {
    if (machine_has_an_endpoint()) GTEST_SKIP() << "a service of this machine listens in one of the places";
    // A live service of this very user, reached only through a link where the folder should be.
    start_service({"--runtime-dir", m_root + "/elsewhere"});
    ASSERT_EQ(::symlink((m_root + "/elsewhere").c_str(), (m_xdg + "/zv-rpc").c_str()), 0);
    struct row {
        const char* row;
        const char* setting;  // ZV_RPC_RUNTIME_DIR, or null for the default places
    };
    const std::string linked = m_xdg + "/zv-rpc";
    for (const row& r : {row{"the default place", nullptr}, row{"the setting", linked.c_str()}}) {
        if (r.setting) ::setenv("ZV_RPC_RUNTIME_DIR", r.setting, 1);
        const call_outcome got = send(0, u"{}");
        const std::string message = utf8(got.message);
        EXPECT_EQ(got.hr, server_unavailable) << r.row << ": " << message;
        EXPECT_NE(message.find(linked + " (not a folder, or a symbolic link)"), std::string::npos)
            << r.row << ": " << message;
    }
    EXPECT_TRUE(journal_lines().empty()) << "no command reached the service behind the link";
}

// The folder is swapped for a link to another service's folder, over and over, while calls
// go: each call finds the real folder and its service, or refuses the link, and never reaches
// the service behind it. Each answer drops the connection, so that every call looks again.
TEST_F(RuntimePlacesTest, AFolderSwappedForALinkMeanwhileIsNeverTheOneSpokenTo) {
    if (machine_has_an_endpoint()) GTEST_SKIP() << "a service of this machine listens in one of the places";
    const std::string folder = m_xdg + "/zv-rpc";
    start_service({"--runtime-dir", folder, "--fault", "22=drop"});
    const std::string other_journal = m_root + "/other-journal.log";
    const auto other = test_support::start_service(
        {"--profile", m_profile, "--runtime-dir", m_root + "/other", "--journal", other_journal, "--fault", "22=drop"});
    const std::string link = m_root + "/link";
    ASSERT_EQ(::symlink((m_root + "/other").c_str(), link.c_str()), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        while (!stop.load()) {
            if (::syscall(SYS_renameat2, AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    int calls = 0, refused = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
         std::chrono::steady_clock::now() < until; ++calls) {
        if (send(22, u"{}").hr == server_unavailable) ++refused;
    }
    stop = true;
    swapper.join();
    if (swaps % 2 != 0) ::syscall(SYS_renameat2, AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    std::ifstream other_lines(other_journal);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other_lines), {}), "")
        << "a call reached the service behind the link (" << calls << " calls, " << swaps << " swaps)";
    EXPECT_GT(journal_lines().size(), 0u) << "no call reached the real folder's service in " << calls << " calls";
    EXPECT_GT(refused, 0) << "no call met the link in " << calls << " calls and " << swaps << " swaps";
    RecordProperty("calls", calls);
    RecordProperty("swaps", swaps.load());
}

TEST_F(RuntimePlacesTest, TrustsAFolderByItsOwnerAndMode) {
    struct row {
        const char* row;
        bool system;
        uid_t owner;
        mode_t mode;
        bool trusted;
    };
    const uid_t own = ::getuid();
    const row rows[] = {
        {"own folder, private", false, own, 0700, true},
        {"own folder, others may pass", false, own, 0711, true},
        {"own folder, others may write", false, own, 0777, false},
        {"own folder, the group may write", false, own, 0770, false},
        {"another user's folder", false, stranger_uid, 0700, false},
        {"system folder of root", true, 0, 0755, true},
        {"system folder of root, others may write", true, 0, 0777, false},
        {"system folder of another user", true, stranger_uid, 0755, false},
    };
    int n = 0;
    for (const row& r : rows) {
        const bool needs_root = r.owner != own;
        if (needs_root && !running_as_root()) continue;  // making a folder of another user takes root
        const std::string dir = m_root + "/folder" + std::to_string(n++);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(dir.c_str(), r.mode), 0);
        if (needs_root) {
            ASSERT_EQ(::chown(dir.c_str(), r.owner, r.owner), 0) << r.row;
        }
        zvrpc::endpoint_folder folder({dir, r.system});
        ASSERT_TRUE(folder) << r.row << ": " << folder.why();
        const std::optional<uid_t> owner = folder.trusted_owner();
        EXPECT_EQ(owner.has_value(), r.trusted) << r.row << ": " << folder.why();
        if (owner) {
            EXPECT_EQ(*owner, r.owner) << r.row;
        }
    }
}

}  // namespace
}  // namespace transport_test
