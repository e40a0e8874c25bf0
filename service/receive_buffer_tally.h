// How many bytes the service's receive buffers hold, counted where they grow and shrink, so that
// a test asks the service itself rather than guessing from the process's resident size. Only a
// build with the test hooks counts and answers the query; elsewhere every member is a no-op and
// the query is an unknown command like any other.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace sysprops {

class receive_buffer_tally {
public:
    // The command a test build answers with {"result":{"receiveBufferBytes":N}}, for allowed
    // callers; nothing is journaled or logged for it.
    static constexpr std::uint32_t query_command = 0x7E570001u;
    static constexpr bool counts = SYSPROPS_TEST_HOOKS != 0;

    receive_buffer_tally() = default;
    receive_buffer_tally(const receive_buffer_tally&) = delete;
    receive_buffer_tally& operator=(const receive_buffer_tally&) = delete;
    ~receive_buffer_tally() { update(0); }

    // The buffer it counts has `capacity` bytes now.
    void update(std::size_t capacity) noexcept {
        if constexpr (counts) {
            s_total.fetch_add(capacity - m_counted, std::memory_order_relaxed);  // wraps as it should
            m_counted = capacity;
        } else {
            (void)capacity;
        }
    }

    // Every counted buffer's bytes together.
    static std::size_t total() noexcept { return s_total.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<std::size_t> s_total{0};
    std::size_t m_counted = 0;
};

}  // namespace sysprops
