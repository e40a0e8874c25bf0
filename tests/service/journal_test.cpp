// The journal tells the truth: a command whose line is not in the file is not answered as done
// (and a change it carried is not kept), a full disk never leaves a torn line, the failure is
// logged once per episode, and the file stays within its bound or is begun anew on SIGHUP.
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "elapsed.h"
#include "journal.h"
#include "logging/log.h"
#include "service_fixture.h"

namespace service_test {
namespace {

using namespace std::chrono_literals;

const std::string set_key_ok = "0 {\"result\":{\"setOperationOkay\":true}}";

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// A file system of a few kilobytes of our own, so that the disk is full for real; needs root.
class small_file_system {
public:
    explicit small_file_system(const std::string& where) : m_path(where) {
        std::filesystem::create_directory(where);
        m_mounted = ::geteuid() == 0 && ::mount("zv-small", where.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
    }
    ~small_file_system() {
        if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
    }
    small_file_system(const small_file_system&) = delete;
    small_file_system& operator=(const small_file_system&) = delete;
    bool mounted() const { return m_mounted; }

private:
    std::string m_path;
    bool m_mounted = false;
};

class JournalFile : public ServiceTest {};

TEST_F(JournalFile, AFullDiskRefusesWholeBatchesNeverTearsALineAndLogsOnce) {
    small_file_system disk(m_root + "/small");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs of 64 KiB takes root";
    const std::string path = m_root + "/small/journal";
    sysprops::journal journal(path, 0);
    const std::string line(1000, 'x');
    testing::internal::CaptureStderr();
    int written = 0, refused = 0;
    for (int i = 0; i < 200; ++i) {
        // Batches of two lines of about 1 KB, so that the disk ends in the middle of one.
        const std::string batch = std::to_string(i) + " " + line + "\n" + std::to_string(i) + " " + line + "\n";
        (journal.write(batch) ? written : refused) += 1;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_GT(written, 10);
    EXPECT_GT(refused, 10);
    const std::string kept = read_file(path);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), '\n') << "a torn line at " << kept.size() << " bytes";
    for (std::size_t at = 0; at < kept.size();) {
        const std::size_t end = kept.find('\n', at);
        EXPECT_EQ(kept.substr(end - line.size(), line.size()), line) << "the line at " << at << " is not whole";
        at = end + 1;
    }
    EXPECT_EQ(count_of(log, "cannot write journal " + path + ": No space left on device"), 1u) << log;

    // Room again: the next batch is written, and that is said once too.
    ::truncate(path.c_str(), 0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(journal.write("22 {}\n"));
    EXPECT_TRUE(journal.write("22 {}\n"));
    const std::string after = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(after, "journal " + path + " is written again"), 1u) << after;
    EXPECT_EQ(read_file(path), "22 {}\n22 {}\n");
}

TEST_F(JournalFile, StaysWithinItsBoundAndBeginsAnewAfterAnOutsideRotation) {
    const std::string path = m_root + "/journal";
    sysprops::journal journal(path, 100);
    std::string every_line;
    for (int i = 0; i < 30; ++i) {
        const std::string line = "3 {\"keyName\":\"k" + std::to_string(i) + "\"}\n";
        ASSERT_TRUE(journal.write(line));
        every_line += line;
    }
    EXPECT_LE(std::filesystem::file_size(path), 100u);
    EXPECT_GE(std::filesystem::file_size(path + ".1"), 80u) << "rotated before it had to";
    EXPECT_LE(std::filesystem::file_size(path + ".1"), 100u);
    EXPECT_TRUE(every_line.ends_with(read_file(path + ".1") + read_file(path))) << "a line went missing";

    const std::string longer = "3 {\"keyName\":\"" + std::string(200, 'k') + "\"}\n";
    ASSERT_TRUE(journal.write(longer));
    EXPECT_EQ(read_file(path), longer) << "a line longer than the bound gets a file of its own";

    // As logrotate does it: rename, then SIGHUP.
    std::filesystem::rename(path, m_root + "/journal.rotated");
    journal.reopen();
    ASSERT_TRUE(journal.write("22 {}\n"));
    EXPECT_EQ(read_file(path), "22 {}\n");
    EXPECT_EQ(read_file(m_root + "/journal.rotated"), longer);
}

TEST_F(JournalFile, ACommandWhoseLineCannotBeWrittenFailsAndKeepsNoChange) {
    start({"--journal", "/dev/full"});
    EXPECT_EQ(answer(3, u"{\"keyName\":\"NeverJournaled\"}"), persist_failed);
    EXPECT_EQ(answer(13, u"{\"launched\":true}"), persist_failed);
    EXPECT_EQ(answer(22), persist_failed) << "a read is not answered either";
    EXPECT_EQ(read_file(m_profile).find("NeverJournaled"), std::string::npos) << "an unjournaled change was kept";
    EXPECT_EQ(read_file(m_profile).find("\"launched\": true"), std::string::npos);
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "cannot write journal /dev/full: No space left on device"), 1u) << log;
}

TEST_F(JournalFile, OnAFullDiskEveryAcknowledgedCommandHasItsWholeLine) {
    small_file_system disk(m_root + "/small");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs of 64 KiB takes root";
    const std::string journal = m_root + "/small/journal";
    start({"--journal", journal});
    const std::string padding(900, 'p');
    int acknowledged = 0, refused = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string key = "K" + std::to_string(i) + padding;
        const std::u16string request = u"{\"keyName\":\"" + std::u16string(key.begin(), key.end()) + u"\"}";
        const std::string got = answer(3, request);
        if (got == set_key_ok) {
            ++acknowledged;
            EXPECT_NE(read_file(journal).find("3 {\"keyName\":\"" + key + "\"}\n"), std::string::npos) << key;
        } else {
            EXPECT_EQ(got, persist_failed) << key;
            ++refused;
            EXPECT_EQ(read_file(m_profile).find("\"" + key + "\""), std::string::npos) << key << " was kept";
        }
    }
    EXPECT_GT(acknowledged, 10);
    EXPECT_GT(refused, 10);
    const std::string kept = read_file(journal);
    EXPECT_EQ(kept.back(), '\n') << "a torn line at " << kept.size() << " bytes";
    EXPECT_EQ(count_of(kept, "\n"), static_cast<std::size_t>(acknowledged));
    EXPECT_EQ(count_of(log_text(), "cannot write journal"), 1u) << log_text();
}

TEST_F(JournalFile, HangupBeginsTheJournalAnewAsLogRotationExpects) {
    const std::string journal = m_root + "/journal";
    start({"--journal", journal});
    ASSERT_EQ(answer(22).substr(0, 2), "0 ");
    std::filesystem::rename(journal, journal + ".1");
    service().signal(SIGHUP);
    const auto since = std::chrono::steady_clock::now();
    while (!std::filesystem::exists(journal) && test_support::since(since) < 5s) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(answer(21).substr(0, 2), "0 ");
    EXPECT_EQ(read_file(journal + ".1"), "22 {}\n");
    EXPECT_EQ(read_file(journal), "21 {}\n");
}

}  // namespace
}  // namespace service_test
