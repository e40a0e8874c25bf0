// The runtime folder cannot be turned against the service: it refuses a folder whose parent
// another user may write to, and once it has opened the folder, swapping the path for a link
// changes nothing outside it (no file's mode, no socket made or removed elsewhere).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "elapsed.h"
#include "service_fixture.h"

namespace service_test {
namespace {

using namespace std::chrono_literals;

mode_t mode_of(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("cannot inspect " + path);
    return status.st_mode & 07777;
}

class RuntimeFolder : public ServiceTest {};

TEST_F(RuntimeFolder, IsRefusedWhenOthersMayWriteItsParentUnlessItIsSticky) {
    struct row {
        const char* name;
        mode_t parent_mode;
        const char* refusal;  // nullptr: it starts
    };
    const row rows[] = {
        {"writable by everyone", 0777, "is writable by others (mode 0777) and is not sticky"},
        {"writable by its group", 0770, "is writable by its group (mode 0770) and is not sticky"},
        {"writable by everyone, sticky", 01777, nullptr},
        {"its owner's alone", 0755, nullptr},
    };
    for (const row& r : rows) {
        const std::string parent = m_root + "/parent";
        std::filesystem::create_directory(parent);
        ASSERT_EQ(::chmod(parent.c_str(), r.parent_mode), 0);
        m_runtime_dir = parent + "/run";
        if (r.refusal) {
            service_child& refused = launch_service(service_launch{});
            EXPECT_EQ(refused.wait_for_exit(5s), 1) << r.name;
            const std::string log = log_text();
            EXPECT_NE(log.find("runtime folder " + m_runtime_dir + ": its parent " + parent + " " + r.refusal),
                      std::string::npos)
                << r.name << ": " << log;
            EXPECT_FALSE(std::filesystem::exists(m_runtime_dir)) << r.name << ": it was made all the same";
        } else {
            start();
            EXPECT_EQ(answer(22).substr(0, 2), "0 ") << r.name;
            EXPECT_EQ(service().end(ending::clean), 0) << r.name;
        }
        std::filesystem::remove_all(parent);
        write_file(m_log, "");
    }
}

// Another user's game, played here by the test itself in a parent it owns: between the service's
// check of the folder and its use of it, the folder's path becomes a link to a folder of theirs,
// which holds a link named like the socket to a file of the service's user.
TEST_F(RuntimeFolder, SwappedForALinkWhileTheServiceStartsChangesNothingOutsideIt) {
    const std::string parent = m_root + "/parent";
    const std::string theirs = m_root + "/theirs";  // holds a link named like the socket
    const std::string empty = m_root + "/empty";    // where no socket may appear
    const std::string victim = m_root + "/victim";  // a file no mode change may reach
    std::filesystem::create_directory(parent);
    std::filesystem::create_directory(theirs);
    std::filesystem::create_directory(empty);
    ASSERT_EQ(::chmod(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(empty.c_str(), 0700), 0);
    write_file(victim, "private");
    ASSERT_EQ(::chmod(victim.c_str(), 0640), 0);
    std::filesystem::create_symlink(victim, theirs + "/ZVSysInfoRpcEndpoint.sock");
    m_runtime_dir = parent + "/run";
    std::filesystem::create_directory(m_runtime_dir);
    ASSERT_EQ(::chmod(m_runtime_dir.c_str(), 0711), 0);
    std::filesystem::create_symlink(theirs, parent + "/to-theirs");
    std::filesystem::create_symlink(empty, parent + "/to-empty");

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::jthread swapper([&] {
        const std::string links[] = {parent + "/to-theirs", parent + "/to-empty"};
        for (int i = 0; !stop; ++i) {
            // There and back: the folder is in its place whenever the loop ends.
            for (int twice = 0; twice < 2; ++twice) {
                if (::renameat2(AT_FDCWD, m_runtime_dir.c_str(), AT_FDCWD, links[i % 2].c_str(), RENAME_EXCHANGE) ==
                    0) {
                    ++swaps;
                }
            }
        }
    });

    int listened = 0, refused = 0, starts = 0;
    const auto since = std::chrono::steady_clock::now();
    for (; starts < 300 && test_support::since(since) < 20s; ++starts) {
        service_launch how;
        how.arguments = {"--allow-uid", "4242"};
        service_child& service = launch_service(how);
        try {
            service.wait_until_listening();
            ++listened;
            EXPECT_EQ(service.end(ending::clean), 0) << log_text();
        } catch (const std::runtime_error&) {
            EXPECT_EQ(service.wait_for_exit(5s), 1) << log_text();
            ++refused;
        }
        if (mode_of(victim) != 0640 || mode_of(theirs) != 0700 || mode_of(empty) != 0700 ||
            !std::filesystem::is_empty(empty) || !std::filesystem::is_symlink(theirs + "/ZVSysInfoRpcEndpoint.sock")) {
            break;
        }
    }
    stop = true;
    swapper.join();

    EXPECT_EQ(mode_of(victim), 0640u) << "the service changed the mode of a file through the link, start " << starts;
    EXPECT_EQ(mode_of(theirs), 0700u) << "the service changed the mode of a folder through the link";
    EXPECT_EQ(mode_of(empty), 0700u) << "the service changed the mode of a folder through the link";
    EXPECT_TRUE(std::filesystem::is_empty(empty)) << "the service made its socket outside its folder";
    EXPECT_TRUE(std::filesystem::is_symlink(theirs + "/ZVSysInfoRpcEndpoint.sock"))
        << "the service removed a file outside its folder";
    EXPECT_GT(listened, 0) << "it never started, in " << starts << " starts";
    EXPECT_GT(swaps.load(), 100) << "the folder was hardly swapped";
    std::printf("%d starts: %d listened, %d refused; %ld swaps\n", starts, listened, refused, swaps.load());
}

}  // namespace
}  // namespace service_test
