// Changes from many threads at once: each is saved before anyone sees it, and a save that fails
// fails every change that it would have carried.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "device_profile.h"
#include "leak_check.h"
#include "service_fixture.h"

namespace service_test {
namespace {

// Keeps the profile in a data folder of its own below m_root, so that a test can move that folder
// away and back to make saves fail and work again.
class ProfileChanges : public test_support::LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        char root[] = "/tmp/zv-profile-XXXXXX";
        if (!::mkdtemp(root)) throw std::runtime_error("mkdtemp failed");
        m_root = root;
        std::filesystem::create_directory(m_root + "/data");
        std::filesystem::copy_file(binary_folder() + "/profiles/sample-device.json", path());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        LeakCheckedTest::TearDown();
    }
    std::string path() const { return m_root + "/data/device.json"; }

    // Every thread sets its own keys at the same time; the number of changes that failed.
    static int set_keys_at_once(sysprops::device_profile& profile) {
        std::atomic<int> failed{0};
        std::vector<std::jthread> threads;
        for (int t = 0; t < threads_count; ++t) {
            // t is captured by value because the loop changes it while the threads run. The
            // captures by reference stay valid because the threads are joined before this function
            // returns.
            threads.emplace_back([&, t] {
                for (int k = 0; k < keys_per_thread; ++k) {
                    const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                    try {
                        profile.change([&](sysprops::device_state& s) {
                            s.set_keys.emplace_back(key.begin(), key.end());
                            return std::pair{0, true};
                        });
                    } catch (const sysprops::profile_error&) {
                        // Other exceptions are not caught; one that left the thread's function
                        // would end the process through std::terminate.
                        ++failed;
                    }
                }
            });
        }
        // Destroying a jthread joins it, so failed has its final value when it is read.
        threads.clear();
        return failed.load();
    }

    static constexpr int threads_count = 8;
    static constexpr int keys_per_thread = 25;
    std::string m_root;
};

TEST_F(ProfileChanges, AreSavedTogetherOrFailTogether) {
    sysprops::device_profile profile(path());
    const std::string before = read_file(path());
    std::filesystem::rename(m_root + "/data", m_root + "/away");
    // A plain file now stands where path() needs a folder, so opening anything below it fails
    // whatever rights the user has, and the folder can't simply be created again.
    write_file(m_root + "/data", "not a folder");

    EXPECT_EQ(set_keys_at_once(profile), threads_count * keys_per_thread) << "a change was answered without a save";
    EXPECT_TRUE(profile.read([](const auto& s) { return s.set_keys.empty(); })) << "an unsaved change is visible";

    std::filesystem::remove(m_root + "/data");
    std::filesystem::rename(m_root + "/away", m_root + "/data");
    EXPECT_EQ(read_file(path()), before);
    // The same profile object goes on after 8 * 25 = 200 failed changes, so a failed save must not
    // keep later ones from working.
    EXPECT_EQ(set_keys_at_once(profile), 0);
    const std::string saved = read_file(path());
    for (int t = 0; t < threads_count; ++t) {
        for (int k = 0; k < keys_per_thread; ++k) {
            // The quotes belong to the searched text; without them t1k2 would also be found inside
            // t1k20.
            const std::string key = "\"t" + std::to_string(t) + "k" + std::to_string(k) + "\"";
            EXPECT_NE(saved.find(key), std::string::npos) << key << " was answered but not saved";
        }
    }
    // Exactly 200 keys shows that no change from the failed round came back with the second.
    EXPECT_EQ(profile.read([](const auto& s) { return s.set_keys.size(); }),
              std::size_t{threads_count * keys_per_thread});
}

}  // namespace
}  // namespace service_test
