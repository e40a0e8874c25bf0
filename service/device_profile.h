// The simulated device: every answer of the service comes from here, and every change is saved
// before it is acknowledged, so that a restart loses nothing.
#pragma once

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sysprops {

struct catalog_event {
    double event = 0;
    double action = 0;
    std::u16string package_family_name;
    std::u16string path;
    std::u16string arguments;
    friend bool operator==(const catalog_event&, const catalog_event&) = default;
};

struct device_state {
    double lockdown_mode = 0;
    double registration_state = 0;
    double starting_point = 0;
    double sleep_state = 0;
    std::u16string version;
    bool has_been_in_s_mode = false;
    bool copied = false;
    bool launched = false;
    std::vector<std::u16string> installed_packages;
    std::vector<std::u16string> skipped_keys;
    std::vector<std::u16string> set_keys;
    std::vector<std::u16string> launch_parameters;
    std::vector<catalog_event> catalog_events;
};

// The profile cannot be read, or a change cannot be saved.
struct profile_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class device_profile {
public:
    // Throws profile_error naming the file and what is wrong with it.
    explicit device_profile(std::string path);

    // Runs `look` on the state under the lock and returns what it returns.
    template <typename Look>
    auto read(Look look) const {
        const std::lock_guard lock(m_state_mutex);
        return look(std::as_const(m_state));
    }

    // Runs `edit` on the state under the lock; `edit` returns {its result, whether it changed
    // anything}. A change is saved before this returns; a failed save throws profile_error.
    template <typename Edit>
    auto change(Edit edit) {
        std::uint64_t generation = 0;
        auto [result, changed] = [&] {
            const std::lock_guard lock(m_state_mutex);
            auto outcome = edit(m_state);
            if (outcome.second) generation = ++m_generation;
            return outcome;
        }();
        if (changed) save_through(generation);
        return result;
    }

private:
    // Saves a state at least as new as `generation`; concurrent changes share one write.
    void save_through(std::uint64_t generation);

    std::string m_path;
    mutable std::mutex m_state_mutex;
    device_state m_state;
    std::uint64_t m_generation = 0;
    std::mutex m_save_mutex;
    std::uint64_t m_saved_generation = 0;
};

}  // namespace sysprops
