// Objects kept between calls for whichever thread needs one next: a few slots, each taken and
// given back with one atomic operation. It stands where a thread_local object would, since the
// mingw-w64 runtime destroys those on freed storage at thread exit and can hang a process's exit.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace platform::json {

template <typename T, std::size_t Slots = 16>
class kept_objects {
public:
    kept_objects() = default;
    kept_objects(const kept_objects&) = delete;
    kept_objects& operator=(const kept_objects&) = delete;
    ~kept_objects() {
        for (slot& s : m_slots) delete s.object.load(std::memory_order_acquire);
    }

    // A kept object, or a new one when every slot is empty (more users than slots, or the first);
    // kept again when the borrower goes.
    class borrowed {
    public:
        borrowed(const borrowed&) = delete;
        borrowed& operator=(const borrowed&) = delete;
        ~borrowed() { m_owner.give_back(std::move(m_object)); }
        T& operator*() const noexcept { return *m_object; }
        T* operator->() const noexcept { return m_object.get(); }

    private:
        friend kept_objects;
        borrowed(kept_objects& owner, std::unique_ptr<T> object) : m_owner(owner), m_object(std::move(object)) {}
        kept_objects& m_owner;
        std::unique_ptr<T> m_object;
    };
    borrowed borrow() { return borrowed(*this, take()); }

private:
    std::unique_ptr<T> take() {
        const std::size_t home = home_slot();
        for (std::size_t i = 0; i < Slots; ++i) {
            if (T* kept = m_slots[(home + i) % Slots].object.exchange(nullptr, std::memory_order_acquire)) {
                return std::unique_ptr<T>(kept);
            }
        }
        return std::make_unique<T>();
    }

    // It goes when every slot is full.
    void give_back(std::unique_ptr<T> object) noexcept {
        const std::size_t home = home_slot();
        for (std::size_t i = 0; i < Slots; ++i) {
            T* empty = nullptr;
            if (m_slots[(home + i) % Slots].object.compare_exchange_strong(empty, object.get(), std::memory_order_release,
                                                                           std::memory_order_relaxed)) {
                object.release();
                return;
            }
        }
    }

    // Each thread starts looking at a slot of its own, so that threads seldom meet on one: its
    // id's hash, mixed, since ids can be addresses that share their low bits. Not a thread-local
    // index: LeakSanitizer misreads a loaded library's thread-local storage and aborts at exit.
    static std::size_t home_slot() noexcept {
        const std::uint64_t id = std::hash<std::thread::id>{}(std::this_thread::get_id());
        return static_cast<std::size_t>((id * 0x9E3779B97F4A7C15u) >> 32) % Slots;
    }

    struct alignas(64) slot {
        std::atomic<T*> object{nullptr};
    };
    std::array<slot, Slots> m_slots{};
};

}  // namespace platform::json
