// What the service does to its profile on disk: a change is answered only once it is saved, and
// a save keeps what the file was (a link, its mode and owner, members the service does not read,
// an edit made meanwhile); a file that is no profile is refused at once.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

#include "elapsed.h"
#include "service_fixture.h"

namespace service_test {
namespace {

using namespace std::chrono_literals;

const std::string set_key_ok = "0 {\"result\":{\"setOperationOkay\":true}}";
const std::string not_launched = "0 {\"result\":{\"launched\":false}}";
constexpr std::u16string_view kEvent =
    u"{\"catalogEvent\":1,\"catalogAction\":2,\"packageFamilyName\":\"Contoso.Notes_8wekyb3d8bbwe\","
    u"\"catalogActionParams\":{\"path\":\"/apps/notes\",\"arguments\":\"\"}}";

struct change {
    const char* row;
    std::uint32_t command;
    std::u16string_view request;
};
constexpr change kChanges[] = {
    {"set a key", 3, u"{\"keyName\":\"NeverSaved\"}"},
    {"set the launched flag", 13, u"{\"launched\":true}"},
    {"launch with a parameter", 17, u"{\"parameter\":\"--never-saved\"}"},
    {"record a catalog event", 7, kEvent},
};

TEST_F(ServiceTest, AFailedSaveChangesNothingAndFailsAgainOnRetry) {
    // A folder that cannot be written to, for root too: the profile's folder is moved away and
    // a plain file stands in its place.
    const std::string folder = m_root + "/data";
    const std::string away = m_root + "/data.away";
    std::filesystem::create_directory(folder);
    std::filesystem::rename(m_profile, folder + "/device.json");
    m_profile = folder + "/device.json";
    const std::string before = read_file(m_profile);
    start();
    // The service has loaded the profile by now, so only its saves meet the missing folder.
    // Opening a path below a plain file fails with ENOTDIR, a failure that has nothing to do with
    // permissions and so holds for root.
    std::filesystem::rename(folder, away);
    write_file(folder, "not a folder");

    // Each change is sent twice, because a first failure that left the change in memory could let
    // the second attempt succeed as already done, with nothing on disk. Command 11 reads the
    // launched flag, which must still be false after each row.
    for (const change& c : kChanges) {
        EXPECT_EQ(answer(c.command, c.request), persist_failed) << c.row;
        EXPECT_EQ(answer(c.command, c.request), persist_failed) << c.row << ", tried again";
        EXPECT_EQ(answer(11), not_launched) << c.row << ": an unsaved change was answered";
    }
    EXPECT_EQ(answer(5, u"{\"keyName\":\"OobeWelcomePage\"}"), "0 {\"result\":{\"skip\":true}}")
        << "reads still answer";
    EXPECT_NE(log_text().find("cannot save " + m_profile), std::string::npos) << log_text();

    // The plain file goes first, since a folder cannot be renamed onto a file. The same service
    // process then has to save again without a restart.
    std::filesystem::remove(folder);
    std::filesystem::rename(away, folder);
    EXPECT_EQ(read_file(m_profile), before) << "a failed save altered the file";
    EXPECT_EQ(answer(3, u"{\"keyName\":\"NeverSaved\"}"), set_key_ok);
    EXPECT_EQ(answer(7, kEvent), "0 {\"result\":{}}") << "the event was not recorded before";
    EXPECT_NE(read_file(m_profile).find("\"NeverSaved\""), std::string::npos);
}

TEST_F(ServiceTest, ASymbolicLinkIsSavedThroughToItsTarget) {
    std::filesystem::create_directory(m_root + "/real");
    std::filesystem::rename(m_profile, m_root + "/real/device.json");
    // A relative target counts from the link's own folder, so the service has to resolve it from
    // there and not from its working directory.
    std::filesystem::create_symlink("real/device.json", m_profile);
    start();
    ASSERT_EQ(answer(3, u"{\"keyName\":\"ThroughTheLink\"}"), set_key_ok);

    // Renaming a new file onto the profile's path would put it where the link was and leave the
    // target with its old text, so both ends are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(m_profile)) << "the link was replaced by a file";
    EXPECT_EQ(std::filesystem::read_symlink(m_profile), "real/device.json");
    EXPECT_NE(read_file(m_root + "/real/device.json").find("\"ThroughTheLink\""), std::string::npos);
    // Nothing left beside the link or the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_root + "/real"), {}), 1);
}

TEST_F(ServiceTest, UnknownMembersModeAndOwnerSurviveAChange) {
    write_file(m_profile,
               "{\n"
               "  \"_comment\": \"the lab's tablet; ask Dana before changing\",\n"
               "  \"sMode\": 1, \"registrationState\": 2, \"startingPoint\": 1, \"sleepState\": 0,\n"
               "  \"vendorExtra\": {\"ratio\": 2.50, \"big\": 12345678901234567890},\n"
               "  \"version\": \"1.0\", \"hasBeenInSMode\": false, \"copied\": false, \"launched\": false\n"
               "}\n");
    ASSERT_EQ(::chmod(m_profile.c_str(), 0644), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(m_profile.c_str(), 4242, 4343), 0);
    }
    start();
    ASSERT_EQ(answer(13, u"{\"launched\":true}"), "0 {\"result\":1}");

    const std::string saved = read_file(m_profile);
    EXPECT_EQ(saved.find("\"_comment\": \"the lab's tablet; ask Dana before changing\""), 4u)
        << "the comment moved or changed:\n"
        << saved;
    EXPECT_NE(saved.find("\"vendorExtra\": {\"ratio\": 2.50, \"big\": 12345678901234567890}"), std::string::npos)
        << "an unknown member was rewritten:\n"
        << saved;
    EXPECT_NE(saved.find("\"launched\": true"), std::string::npos) << saved;
    struct stat status {};
    ASSERT_EQ(::stat(m_profile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    if (root) {
        EXPECT_EQ(status.st_uid, 4242u);
        EXPECT_EQ(status.st_gid, 4343u);
    }
}

TEST_F(ServiceTest, AnEditMadeWhileRunningIsNeverUndone) {
    start();
    std::string edited = read_file(m_profile);
    edited.replace(edited.find("10.0.22631.2861"), 15, "edited by hand");
    write_file(m_profile, edited);  // in place, as many editors do

    // The file no longer holds what the service loaded, so the change is refused instead of being
    // written over the edit, and the edited text must still be there byte for byte.
    EXPECT_EQ(answer(3, u"{\"keyName\":\"AfterTheEdit\"}"), persist_failed);
    EXPECT_EQ(read_file(m_profile), edited) << "the save undid the edit";
    EXPECT_NE(log_text().find("changed on disk"), std::string::npos) << log_text();

    // A reload takes the edit in; later changes are saved beside it.
    service().signal(SIGHUP);
    const std::string edited_version = "0 {\"result\":{\"getVersion\":\"edited by hand\"}}";
    // signal() returns before the reload is done, so the version is asked for until it changes,
    // for about 5 s at most. If it never does, the check after the loop fails and shows the old
    // answer.
    const auto start = std::chrono::steady_clock::now();
    while (answer(22) != edited_version && test_support::since(start) < 5s) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(answer(22), edited_version);
    EXPECT_EQ(answer(3, u"{\"keyName\":\"AfterTheEdit\"}"), set_key_ok);
    const std::string saved = read_file(m_profile);
    EXPECT_NE(saved.find("\"edited by hand\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"AfterTheEdit\""), std::string::npos) << saved;
}

// An operator edits the profile while eight clients change it as fast as the service answers:
// each edit, renamed over the file or written in place, must still be on disk once it is done,
// whenever it lands within a save. After each edit the service loads it (SIGHUP), so that the
// next edit meets saves again.
TEST_F(ServiceTest, EditsRacingEightChangingThreadsAreNeverUndone) {
    start();
    std::atomic<bool> stop{false};
    std::atomic<int> saved{0};
    std::vector<std::jthread> changers;
    for (int t = 0; t < 8; ++t) {
        changers.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                const bool on = (i + t) % 2 == 0;
                const std::string got = answer(13, on ? u"{\"launched\":true}" : u"{\"launched\":false}");
                if (got == "0 {\"result\":1}") ++saved;
            }
        });
    }
    auto with_version = [](std::string text, const std::string& version) {
        const std::string member = "\"version\": \"";
        const auto from = text.find(member) + member.size();
        return text.replace(from, text.find('"', from) - from, version);
    };
    constexpr int rounds = 60;
    int lost = 0, unloaded = 0;
    std::string lost_rounds;
    for (int round = 0; round < rounds; ++round) {
        // Saves go through again before the edit.
        const int before = saved.load();
        const auto since = std::chrono::steady_clock::now();
        while (saved.load() < before + 2 && test_support::since(since) < 5s) std::this_thread::sleep_for(1ms);
        ASSERT_GE(saved.load(), before + 2) << "no change was saved after round " << round << ":\n" << log_text();

        const bool in_place = round % 2 == 1;
        const std::string version = "edit-" + std::to_string(round);
        const std::string edited = with_version(read_file(m_profile), version);
        if (in_place) {
            write_file(m_profile, edited);
        } else {
            write_file(m_root + "/device.json.editing", edited);
            std::filesystem::rename(m_root + "/device.json.editing", m_profile);
        }
        std::this_thread::sleep_for(20ms);  // saves meet the edit
        if (read_file(m_profile).find("\"version\": \"" + version + "\"") == std::string::npos) {
            ++lost;
            lost_rounds += std::string(" ") + (in_place ? "in place " : "renamed ") + std::to_string(round);
            continue;
        }
        service().signal(SIGHUP);
        const std::string loaded = "0 {\"result\":{\"getVersion\":\"" + version + "\"}}";
        const auto reload = std::chrono::steady_clock::now();
        while (answer(22) != loaded && test_support::since(reload) < 5s) std::this_thread::sleep_for(1ms);
        if (answer(22) != loaded) ++unloaded;
    }
    stop = true;
    changers.clear();
    EXPECT_EQ(lost, 0) << lost << " of " << rounds << " edits were undone by a save:" << lost_rounds;
    EXPECT_EQ(unloaded, 0) << "an edit on disk was not loaded again";
    EXPECT_NE(log_text().find("changed on disk"), std::string::npos) << "no save met an edit; the race never ran";
}

TEST_F(ServiceTest, SavesThatNeverFinishedAreRemovedAtStart) {
    const std::string abandoned = m_root + "/.device.json.save-a1B2c3";
    const std::string in_progress = m_root + "/.device.json.save-x9Y8z7";
    // Near misses that must stay: another suffix, a tail of seven characters where the removed
    // name has six, and the leftover of a different profile.
    const std::string others[] = {m_root + "/device.json.bak", m_root + "/.device.json.save-longer1",
                                  m_root + "/.other.json.save-a1B2c3"};
    write_file(abandoned, "{\"sMode\":");
    write_file(in_progress, "{\"sMode\":");
    for (const auto& other : others) write_file(other, "kept");
    // The lock lasts while this descriptor is open, so writer has to outlive start(), when the
    // service tidies up. Both leftovers hold the same half-written text and have names of the same
    // form; the lock is what tells them apart.
    const zvrpc::unique_fd writer(::open(in_progress.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(writer.get(), LOCK_EX), 0) << "stands for a save of another process going on";
    start();

    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_TRUE(std::filesystem::exists(in_progress)) << "a save in progress was removed";
    for (const auto& other : others) EXPECT_TRUE(std::filesystem::exists(other)) << other;
    EXPECT_NE(log_text().find("removed " + abandoned), std::string::npos) << log_text();
}

TEST_F(ServiceTest, FilesThatAreNoProfileAreRefusedAtOnce) {
    struct refused {
        const char* row;
        std::string (*arrange)(const std::string& root);  // the path to start with
        const char* message;
    };
    const refused rows[] = {
        {"a FIFO",
         [](const std::string& root) {
             const std::string fifo = root + "/fifo.json";
             ::mkfifo(fifo.c_str(), 0600);
             return fifo;
         },
         "a FIFO, not a regular file"},
        {"an endless device", [](const std::string&) { return std::string("/dev/zero"); }, "a device"},
        {"a folder", [](const std::string& root) { return root; }, "a folder"},
        {"a huge file",
         [](const std::string& root) {
             const std::string huge = root + "/huge.json";
             write_file(huge, "");
             std::filesystem::resize_file(huge, 64u << 20);  // sparse: costs no disk
             return huge;
         },
         "larger than 4194304 bytes"},
        {"bytes that are not UTF-8",
         [](const std::string& root) {
             std::string text = read_file(root + "/device.json");
             text.replace(text.find("10.0.22631.2861"), 4, "caf\xE9");  // Latin-1
             write_file(root + "/latin1.json", text);
             return root + "/latin1.json";
         },
         "line 6, byte 18: 0xE9 starts no UTF-8 character"},
        {"a lone continuation byte",
         [](const std::string& root) {
             write_file(root + "/stray.json", "{\n\"sMode\": 1, \"x\": \"\x80\"}");
             return root + "/stray.json";
         },
         "line 2, byte 19: 0x80"},
        {"an overlong encoding",
         [](const std::string& root) {
             write_file(root + "/overlong.json", "{\"x\": \"\xC0\xAF\"}");
             return root + "/overlong.json";
         },
         "line 1, byte 8: 0xC0"},
        {"no file", [](const std::string& root) { return root + "/absent.json"; }, "No such file or directory"},
    };
    for (const refused& row : rows) {
        m_profile = row.arrange(m_root);
        const auto start = std::chrono::steady_clock::now();
        service_child& refusing = launch_service(service_launch{});
        EXPECT_EQ(refusing.wait_for_exit(3s), 1) << row.row;
        EXPECT_LT(test_support::since(start), 2s) << row.row;
        const std::string log = log_text();
        EXPECT_NE(log.find(m_profile + ": "), std::string::npos) << row.row << ": " << log;
        EXPECT_NE(log.find(row.message), std::string::npos) << row.row << ": " << log;
        write_file(m_log, "");
    }
}

}  // namespace
}  // namespace service_test
