// The bytes of incoming frames, held as they arrive. The buffer grows with what came (doubling
// from a small start), never to the size that a header merely claims, so that a peer makes the
// receiver hold only what it really sent.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

namespace zvrpc {

// Memory a receive buffer grows into: its own, or what an earlier frame left.
struct receive_storage {
    std::unique_ptr<std::byte[]> bytes;
    std::size_t size = 0;
};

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
        return {m_storage.bytes.get() + m_size, m_capacity - m_size};
    }
    void commit(std::size_t received) { m_size += received; }

    std::span<const std::byte> bytes() const { return {m_storage.bytes.get(), m_size}; }
    std::size_t size() const { return m_size; }
    // What the buffer lets its peer fill, and so what the peer makes the receiver hold.
    std::size_t capacity() const { return m_capacity; }
    // What is allocated: at least the capacity, more while it grows into storage handed to it.
    std::size_t storage_size() const { return m_storage.size; }

    // Drops the first `count` bytes (a frame that was handled).
    void consume(std::size_t count) {
        if (count < m_size) std::memmove(m_storage.bytes.get(), m_storage.bytes.get() + count, m_size - count);
        m_size -= count;
    }
    // Grows into `spare` from here on when it is larger than the storage held (the bytes held
    // move into it); the capacity stays as it is and grows as before.
    void grow_into(receive_storage&& spare) {
        if (spare.size <= m_storage.size) return;
        if (m_size != 0) std::memcpy(spare.bytes.get(), m_storage.bytes.get(), m_size);
        m_storage = std::exchange(spare, {});
    }
    // Empties the buffer and hands out its storage.
    receive_storage release() {
        m_size = m_capacity = 0;
        return std::exchange(m_storage, {});
    }

private:
    void grow_to(std::size_t capacity) {
        if (capacity > m_storage.size) {
            auto grown = std::make_unique_for_overwrite<std::byte[]>(capacity);
            if (m_size != 0) std::memcpy(grown.get(), m_storage.bytes.get(), m_size);
            m_storage = {std::move(grown), capacity};
        }
        m_capacity = capacity;
    }

    receive_storage m_storage;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}  // namespace zvrpc
