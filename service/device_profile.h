// The simulated device: every answer of the service comes from here. A change becomes visible
// only once it is saved, so that nothing a client was told is lost by a restart and nothing it
// was not told is ever answered.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "profile_file.h"

namespace sysprops {

// What a JSON object of the profile holds besides what the service reads: the members in the
// order of the file, and the text of those that the service does not read, kept as written.
struct profile_layout {
    struct member {
        std::u16string name;
        std::u16string kept_text;  // empty for a member that the service reads
    };
    std::vector<member> members;
};

struct catalog_event {
    double event = 0;
    double action = 0;
    std::u16string package_family_name;
    std::u16string path;
    std::u16string arguments;
    profile_layout layout;
    // Two events are the same when the service would record the same thing twice.
    friend bool operator==(const catalog_event& a, const catalog_event& b) {
        return a.event == b.event && a.action == b.action && a.package_family_name == b.package_family_name &&
               a.path == b.path && a.arguments == b.arguments;
    }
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
    profile_layout layout;
};

class device_profile {
public:
    // Loads the profile and removes what crashed saves left beside it. Throws profile_error
    // naming the file, and the line and key where one is at fault.
    explicit device_profile(std::string path);
    device_profile(const device_profile&) = delete;
    device_profile& operator=(const device_profile&) = delete;

    const std::string& path() const { return m_path; }

    // Runs `look` on the saved state and returns what it returns.
    template <typename Look>
    auto read(Look look) const {
        const std::shared_lock lock(m_state_mutex);
        return look(std::as_const(m_state));
    }

    // Runs `edit` on a copy of the saved state; `edit` returns {its result, whether it changed
    // anything}. A change is saved, and only then becomes the state; when the save fails this
    // throws profile_error and the state and the file stay as they were. Concurrent changes
    // are saved together in one write.
    template <typename Edit>
    auto change(Edit edit) {
        std::optional<decltype(edit(std::declval<device_state&>()).first)> result;
        const std::function<bool(device_state&)> apply = [&](device_state& state) {
            auto outcome = edit(state);
            result.emplace(std::move(outcome.first));
            return outcome.second;
        };
        commit(apply);
        return std::move(*result);
    }

    // Loads the file again. A profile that does not load throws profile_error and leaves the
    // state as it was.
    void reload();

private:
    struct pending_edit;
    struct batch;
    class exclusive_turn;

    void commit(const std::function<bool(device_state&)>& apply);
    // Applies the batch's edits to a copy of the state and saves it; the copy becomes the state
    // only when saved. Every failure ends in the batch.
    void run(batch& edits) noexcept;
    void apply_and_save(batch& edits);
    void save(const device_state& state);
    device_state load();

    std::string m_path;

    mutable std::shared_mutex m_state_mutex;
    device_state m_state;  // as saved

    // Edits wait here while another batch is being saved; the first of them then saves the
    // next batch. Only the one in turn touches the file and m_file.
    std::mutex m_turn_mutex;
    std::condition_variable m_turn_over;
    bool m_turn_taken = false;
    std::shared_ptr<batch> m_gathering;
    file_contents m_file;  // the file as this service last read or wrote it
};

}  // namespace sysprops
