#include "device_profile.h"

#include "logging/log.h"
#include "profile_format.h"
#include "wtf8.h"

namespace sysprops {

struct device_profile::pending_edit {
    const std::function<bool(device_state&)>* apply;
    std::exception_ptr error;  // the edit's own failure
};

struct device_profile::batch {
    std::vector<pending_edit*> edits;
    bool done = false;
    std::exception_ptr failure;  // the save's failure, shared by every edit of the batch
};

// The turn to touch the file and the saved state; edits that come meanwhile gather for the next
// turn.
class device_profile::exclusive_turn {
public:
    exclusive_turn(device_profile& profile, std::unique_lock<std::mutex>& lock) : m_profile(profile), m_lock(lock) {
        m_profile.m_turn_over.wait(m_lock, [this] { return !m_profile.m_turn_taken; });
        m_profile.m_turn_taken = true;
    }
    ~exclusive_turn() {
        if (!m_lock.owns_lock()) m_lock.lock();
        m_profile.m_turn_taken = false;
        m_profile.m_turn_over.notify_all();
    }
    exclusive_turn(const exclusive_turn&) = delete;
    exclusive_turn& operator=(const exclusive_turn&) = delete;

private:
    device_profile& m_profile;
    std::unique_lock<std::mutex>& m_lock;
};

device_profile::device_profile(std::string path) : m_path(std::move(path)), m_gathering(std::make_shared<batch>()) {
    m_state = load();
}

device_state device_profile::load() {
    for (const std::string& left : remove_abandoned_saves(m_path)) {
        log::info("removed " + left + ", left by a save that did not finish");
    }
    file_contents file = read_profile_file(m_path);
    std::vector<std::string> notes;
    device_state state;
    try {
        state = parse_profile(decode_profile(file.bytes), &notes);
    } catch (const profile_error& e) {
        throw profile_error(m_path + ": " + e.what());
    }
    for (const std::string& note : notes) log::info(m_path + ": " + note);
    m_file = std::move(file);
    return state;
}

void device_profile::reload() {
    std::unique_lock lock(m_turn_mutex);
    const exclusive_turn turn(*this, lock);
    lock.unlock();
    device_state state = load();
    const std::unique_lock write(m_state_mutex);
    m_state = std::move(state);
}

void device_profile::commit(const std::function<bool(device_state&)>& apply) {
    pending_edit mine{&apply, {}};
    std::shared_ptr<batch> next = std::make_shared<batch>();  // made here, so that nothing below throws
    std::unique_lock lock(m_turn_mutex);
    const std::shared_ptr<batch> joined = m_gathering;
    joined->edits.push_back(&mine);
    m_turn_over.wait(lock, [&] { return joined->done || !m_turn_taken; });
    if (!joined->done) {
        // The first edit of the gathering batch to get the turn saves the whole batch.
        const exclusive_turn turn(*this, lock);
        m_gathering = std::move(next);
        lock.unlock();
        run(*joined);
        lock.lock();
        joined->done = true;
    }
    lock.unlock();
    if (mine.error) std::rethrow_exception(mine.error);
    if (joined->failure) std::rethrow_exception(joined->failure);
}

void device_profile::run(batch& edits) noexcept {
    try {
        apply_and_save(edits);
    } catch (...) {  // no memory for the copy: the batch fails, nothing changed
        edits.failure = std::current_exception();
    }
}

void device_profile::apply_and_save(batch& edits) {
    // Only the one in turn writes m_state, so reading it here needs no lock.
    device_state working = m_state;
    bool changed = false;
    for (pending_edit* edit : edits.edits) {
        try {
            changed = (*edit->apply)(working) || changed;
        } catch (...) {
            edit->error = std::current_exception();
        }
    }
    if (!changed) return;
    try {
        save(working);
    } catch (const profile_error& e) {
        log::warning(std::string(e.what()) + "; the change is not made");
        edits.failure = std::current_exception();
        return;
    } catch (...) {
        edits.failure = std::current_exception();
        return;
    }
    const std::unique_lock write(m_state_mutex);
    m_state = std::move(working);
}

void device_profile::save(const device_state& state) {
    const std::string bytes = to_file_text(format_profile(state));
    if (bytes.size() > max_profile_bytes) {
        throw profile_error("cannot save " + m_path + ": it would grow past " + std::to_string(max_profile_bytes) +
                            " bytes");
    }
    // An edit made on disk since the service read the file is never undone: the save fails.
    m_file = write_profile_file(m_path, bytes, m_file);
}

}  // namespace sysprops
