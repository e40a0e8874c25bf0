#include "model/release_queue.h"

#include <utility>
#include <vector>

#include "comkit/thread_slot.h"

namespace platform::json {

namespace {

// The queue of the release that is running on this thread, if any.
thread_local std::vector<comkit::com_ptr<abi::IJsonValue>>* t_queue COMKIT_THREAD_SLOT = nullptr;

}  // namespace

void release_value(comkit::com_ptr<abi::IJsonValue>& value, bool is_own_container) noexcept {
    if (!value) return;
    if (!is_own_container) {
        value.reset();
        return;
    }
    if (t_queue) {
        try {
            t_queue->push_back(std::move(value));
        } catch (...) {
            value.reset();  // without memory for the queue, recursion is the only way left
        }
        return;
    }
    std::vector<comkit::com_ptr<abi::IJsonValue>> queue;
    t_queue = &queue;
    value.reset();
    while (!queue.empty()) {
        comkit::com_ptr<abi::IJsonValue> next = std::move(queue.back());
        queue.pop_back();
        next.reset();  // may queue the values that it held
    }
    t_queue = nullptr;
}

}  // namespace platform::json
