// Objects kept between calls: each thread its own, so that no call moves one between cores, and
// a few shared slots beside them for a use nested in another on the same thread (a value made
// elsewhere that writes itself through this library) and for a thread that has ended.
//
// A thread finds its own through a thread_local pointer: only a pointer, since the mingw-w64
// runtime destroys thread_local objects that have destructors on freed storage. A thread-specific
// key, whose destructor receives the object itself and reads no thread-local storage, gives it
// back to the slots when the thread ends. The objects in use by threads are also listed here, so
// that a leak check finds them reachable however it reads a loaded library's thread storage.
#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "comkit/thread_slot.h"

namespace platform::json {

// One set per T. Never destroyed: a thread may end, and give its object back, after the
// process's static objects have gone.
template <typename T, std::size_t Slots = 16>
class kept_objects {
public:
    static kept_objects& instance() {
        static kept_objects* const set = new kept_objects;
        return *set;
    }
    kept_objects(const kept_objects&) = delete;
    kept_objects& operator=(const kept_objects&) = delete;

private:
    // An object on cache lines of its own, as its thread writes it at every call: sharing a
    // line with what another thread reads or writes would make each call wait for that line.
    struct alignas(64) lined {
        T value;
    };
    // A thread's object, and its place in the list of objects in use by threads; its busy flag
    // is written at every call, so it too has a line of its own.
    struct alignas(64) own {
        std::unique_ptr<lined> object;
        kept_objects* set = nullptr;
        bool busy = false;
        own* previous = nullptr;
        own* next = nullptr;
    };

public:
    // The thread's own object, or a kept one when the thread's is in use (or cannot be had),
    // or a new one when every slot is empty; kept again when the borrower goes.
    class borrowed {
    public:
        borrowed(const borrowed&) = delete;
        borrowed& operator=(const borrowed&) = delete;
        ~borrowed() {
            if (m_own) {
                m_own->busy = false;
            } else {
                m_owner.give_back(std::move(m_object));
            }
        }
        T& operator*() const noexcept { return *get(); }
        T* operator->() const noexcept { return get(); }
        // False only for borrow_own's answer when the thread's object could not be had.
        explicit operator bool() const noexcept { return m_own || m_object; }

    private:
        friend kept_objects;
        borrowed(kept_objects& owner, own* mine) noexcept : m_owner(owner), m_own(mine) {}
        borrowed(kept_objects& owner, std::unique_ptr<lined> object) noexcept
            : m_owner(owner), m_object(std::move(object)) {}
        T* get() const noexcept { return &(m_own ? m_own->object : m_object)->value; }
        kept_objects& m_owner;
        own* m_own = nullptr;
        std::unique_ptr<lined> m_object;
    };

    borrowed borrow() {
        if (own* mine = claim_own()) return borrowed(*this, mine);
        return borrowed(*this, take());
    }

    // The thread's own object, or none (false) when it is in use or cannot be had: for a use
    // that can do without, and that must not fail.
    borrowed borrow_own() noexcept { return borrowed(*this, claim_own()); }

private:
    kept_objects() {
        // Without a key no thread could give its object back: every use borrows from the slots.
        m_has_key = pthread_key_create(&m_key, &thread_ended) == 0;
    }

    // The thread's own object, marked busy, or null when it is busy or cannot be had.
    own* claim_own() noexcept {
        own*& mine = thread_own();
        if (!mine) mine = adopt_for_this_thread();
        if (!mine || mine->busy) return nullptr;
        mine->busy = true;
        return mine;
    }

    static own*& thread_own() noexcept {
        static thread_local own* t_own COMKIT_THREAD_SLOT = nullptr;
        return t_own;
    }

    // Null when the thread cannot have one (no key, no memory): it borrows from the slots.
    own* adopt_for_this_thread() noexcept {
        if (!m_has_key) return nullptr;
        try {
            auto mine = std::make_unique<own>();
            mine->object = take();
            mine->set = this;
            if (pthread_setspecific(m_key, mine.get()) != 0) {
                give_back(std::move(mine->object));
                return nullptr;
            }
            const std::lock_guard lock(m_list_lock);
            mine->next = m_in_use;
            if (m_in_use) m_in_use->previous = mine.get();
            m_in_use = mine.get();
            return mine.release();
        } catch (...) {
            return nullptr;
        }
    }

    // The key's destructor: reads no thread-local storage but the pointer it clears.
    static void thread_ended(void* ended) noexcept {
        auto* mine = static_cast<own*>(ended);
        kept_objects& set = *mine->set;
        {
            const std::lock_guard lock(set.m_list_lock);
            if (mine->previous) mine->previous->next = mine->next;
            if (mine->next) mine->next->previous = mine->previous;
            if (set.m_in_use == mine) set.m_in_use = mine->next;
        }
        // A later use on this thread, from another key's destructor, adopts anew.
        thread_own() = nullptr;
        set.give_back(std::move(mine->object));
        delete mine;
    }

    std::unique_ptr<lined> take() {
        const std::size_t home = home_slot();
        for (std::size_t i = 0; i < Slots; ++i) {
            if (lined* kept = m_slots[(home + i) % Slots].object.exchange(nullptr, std::memory_order_acquire)) {
                return std::unique_ptr<lined>(kept);
            }
        }
        return std::make_unique<lined>();
    }

    // It goes when every slot is full.
    void give_back(std::unique_ptr<lined> object) noexcept {
        if (!object) return;
        const std::size_t home = home_slot();
        for (std::size_t i = 0; i < Slots; ++i) {
            lined* empty = nullptr;
            if (m_slots[(home + i) % Slots].object.compare_exchange_strong(
                    empty, object.get(), std::memory_order_release, std::memory_order_relaxed)) {
                object.release();
                return;
            }
        }
    }

    // Each thread starts looking at a slot of its own, so that threads seldom meet on one: its
    // id's hash, mixed, since ids can be addresses that share their low bits.
    static std::size_t home_slot() noexcept {
        const std::uint64_t id = std::hash<std::thread::id>{}(std::this_thread::get_id());
        return static_cast<std::size_t>((id * 0x9E3779B97F4A7C15u) >> 32) % Slots;
    }

    struct alignas(64) slot {
        std::atomic<lined*> object{nullptr};
    };
    std::array<slot, Slots> m_slots{};
    pthread_key_t m_key{};
    bool m_has_key = false;
    std::mutex m_list_lock;
    own* m_in_use = nullptr;
};

}  // namespace platform::json
