// The bytes of incoming frames, held as they arrive. The buffer grows with what came (doubling
// from a small start), never to the size that a header merely claims, so that a peer makes the
// receiver hold only what it really sent.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>

namespace zvrpc {

class receive_buffer {
public:
    static constexpr std::size_t first_capacity = 4096;

    // The capacity that room(wanted) leaves: enough for `wanted` more bytes, but at most twice
    // the present capacity; never less than the first capacity.
    std::size_t capacity_for(std::size_t wanted) const {
        const std::size_t need = m_size + (wanted == 0 ? 1 : wanted);
        if (need <= m_capacity) return m_capacity;
        if (need <= first_capacity) return first_capacity;
        const std::size_t doubled = m_capacity * 2 > first_capacity ? m_capacity * 2 : first_capacity;
        return need < doubled ? need : doubled;
    }

    // All the free space after growing as capacity_for(wanted) says: a receive may take more
    // than `wanted` when it fits (the start of a next frame).
    std::span<std::byte> room(std::size_t wanted) {
        const std::size_t capacity = capacity_for(wanted);
        if (capacity != m_capacity) grow_to(capacity);
        return {m_data.get() + m_size, m_capacity - m_size};
    }
    void commit(std::size_t received) { m_size += received; }

    std::span<const std::byte> bytes() const { return {m_data.get(), m_size}; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }

    // Drops the first `count` bytes (a frame that was handled).
    void consume(std::size_t count) {
        if (count < m_size) std::memmove(m_data.get(), m_data.get() + count, m_size - count);
        m_size -= count;
    }
    void release() {
        m_data.reset();
        m_size = m_capacity = 0;
    }

private:
    void grow_to(std::size_t capacity) {
        auto grown = std::make_unique_for_overwrite<std::byte[]>(capacity);
        if (m_size != 0) std::memcpy(grown.get(), m_data.get(), m_size);
        m_data = std::move(grown);
        m_capacity = capacity;
    }

    std::unique_ptr<std::byte[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}  // namespace zvrpc
