#include "model/parsed_document.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "model/parsed_parts.h"
#include "support/kept_objects.h"

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace platform::json {
namespace {

// A container's room: space for its wrapper, whichever of the two it is.
constexpr std::size_t kRoomSize = std::max(sizeof(parsed_object), sizeof(parsed_array));
constexpr std::size_t kRoomAlign = std::max(alignof(parsed_object), alignof(parsed_array));

constexpr std::size_t round_up(std::size_t bytes, std::size_t alignment) noexcept {
    return (bytes + alignment - 1) / alignment * alignment;
}

// The document's parts in reverse order of reaching: a list through their next_reached.
std::atomic<parsed_part*>& reached_list(std::byte* head) noexcept {
    return *std::launder(reinterpret_cast<std::atomic<parsed_part*>*>(head));
}

// Where the list head lies behind the document.
constexpr std::size_t kHeadAt = round_up(sizeof(parsed_document), alignof(std::atomic<parsed_part*>));

// The memory of a small document that the thread released, kept for the next document that it
// makes: a call parses a small response and releases it before the next call, so that a thread
// seldom asks the heap for a document. Poisoned while kept, for AddressSanitizer to see any use
// of a released document.
class spare_memory {
public:
    static constexpr std::size_t kMostBytes = 4096;

    spare_memory() = default;
    spare_memory(const spare_memory&) = delete;
    spare_memory& operator=(const spare_memory&) = delete;
    ~spare_memory() { drop(); }

    // A block of at least `bytes`, and its size, or null.
    void* take(std::size_t bytes, std::size_t& size) noexcept {
        if (!m_block || m_bytes < bytes) return nullptr;
        ASAN_UNPOISON_MEMORY_REGION(m_block, m_bytes);
        size = m_bytes;
        return std::exchange(m_block, nullptr);
    }
    // Keeps the block in place of a smaller one; false when it keeps its own.
    bool keep(void* block, std::size_t bytes) noexcept {
        if (m_block && m_bytes >= bytes) return false;
        drop();
        ASAN_POISON_MEMORY_REGION(block, bytes);
        m_block = block;
        m_bytes = bytes;
        return true;
    }

private:
    void drop() noexcept {
        if (!m_block) return;
        ASAN_UNPOISON_MEMORY_REGION(m_block, m_bytes);
        ::operator delete(std::exchange(m_block, nullptr));
    }

    void* m_block = nullptr;
    std::size_t m_bytes = 0;
};

// Memory for a document of `bytes`; `size` is how much it has.
void* document_memory(std::size_t bytes, std::size_t& size) {
    size = bytes;
    if (bytes <= spare_memory::kMostBytes) {
        if (const auto spare = kept_objects<spare_memory>::instance().borrow_own()) {
            if (void* kept = spare->take(bytes, size)) return kept;
        }
    }
    return ::operator new(bytes);
}

void release_document_memory(void* memory, std::size_t size) noexcept {
    if (size <= spare_memory::kMostBytes) {
        const auto spare = kept_objects<spare_memory>::instance().borrow_own();
        if (spare && spare->keep(memory, size)) return;
    }
    ::operator delete(memory);
}

}  // namespace

parsed_document* parsed_document::create(std::span<const record_draft> records, const record_draft& root,
                                         std::u16string_view units, std::uint32_t containers) {
    // [document | list head | rooms | records | units], each part aligned for what it holds.
    const std::size_t record_count = records.size() + 1;
    const std::size_t rooms_at = round_up(kHeadAt + sizeof(std::atomic<parsed_part*>), kRoomAlign);
    const std::size_t records_at = round_up(rooms_at + containers * kRoomSize, alignof(parsed_record));
    const std::size_t units_at = records_at + record_count * sizeof(parsed_record);
    const std::size_t bytes = units_at + units.size() * sizeof(char16_t);
    static_assert(alignof(parsed_document) <= alignof(std::max_align_t) && kRoomAlign <= alignof(std::max_align_t));

    std::size_t size = 0;
    auto* memory = static_cast<std::byte*>(document_memory(bytes, size));
    auto* document = new (memory) parsed_document();
    document->m_bytes = size;
    new (memory + kHeadAt) std::atomic<parsed_part*>(nullptr);
    document->m_rooms = memory + rooms_at;
    document->m_room_count = containers;
    document->m_records = reinterpret_cast<parsed_record*>(memory + records_at);
    for (std::size_t at = 0; at < records.size(); ++at) new (document->m_records + at) parsed_record(records[at]);
    new (document->m_records + records.size()) parsed_record(root);
    document->m_record_count = static_cast<std::uint32_t>(record_count);
    document->m_units = reinterpret_cast<char16_t*>(memory + units_at);
    std::copy(units.begin(), units.end(), document->m_units);
    document->make_containers();
    return document;
}

// No thread but the parser's sees the document yet: the wrappers need no atomic exchange, and
// the threads that are handed the document later see them through that hand-over.
void parsed_document::make_containers() noexcept {
    auto& list = reached_list(reinterpret_cast<std::byte*>(this) + kHeadAt);
    parsed_part* last = nullptr;
    for (std::uint32_t at = 0; at < m_record_count; ++at) {
        const parsed_record& value = m_records[at];
        if (value.kind != abi::JsonValueType_Object && value.kind != abi::JsonValueType_Array) continue;
        std::byte* room = m_rooms + static_cast<std::size_t>(value.room) * kRoomSize;
        parsed_part* made = value.kind == abi::JsonValueType_Object
                                ? static_cast<parsed_part*>(new (room) parsed_object(*this, value))
                                : static_cast<parsed_part*>(new (room) parsed_array(*this, value));
        made->next_reached = last;
        last = made;
        value.reached.store(made, std::memory_order_relaxed);
    }
    list.store(last, std::memory_order_relaxed);
}

std::uint32_t parsed_document::release() noexcept {
    const std::uint32_t remaining = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        const std::size_t bytes = m_bytes;
        this->~parsed_document();
        release_document_memory(this, bytes);
    }
    return remaining;
}

parsed_document::~parsed_document() {
    parsed_part* part = reached_list(reinterpret_cast<std::byte*>(this) + kHeadAt).load(std::memory_order_acquire);
    while (part) {
        parsed_part* next = part->next_reached;
        switch (part->kind()) {
            case abi::JsonValueType_Object: static_cast<parsed_object*>(part)->~parsed_object(); break;
            case abi::JsonValueType_Array: static_cast<parsed_array*>(part)->~parsed_array(); break;
            default: delete static_cast<parsed_value*>(part); break;
        }
        part = next;
    }
}

node& parsed_document::reach(const parsed_record& value) {
    if (node* part = value.reached.load(std::memory_order_acquire)) return *part;
    // A scalar's value is made on the heap; of two threads that race, one keeps its own.
    auto made = std::make_unique<parsed_value>(*this, value);
    node* expected = nullptr;
    if (!value.reached.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return *expected;
    auto& list = reached_list(reinterpret_cast<std::byte*>(this) + kHeadAt);
    made->next_reached = list.load(std::memory_order_relaxed);
    while (!list.compare_exchange_weak(made->next_reached, made.get(), std::memory_order_acq_rel)) {}
    return *made.release();
}

parsed_object& parsed_document::object_of(const parsed_record& object) const noexcept {
    return static_cast<parsed_object&>(*object.reached.load(std::memory_order_relaxed));
}

parsed_array& parsed_document::array_of(const parsed_record& array) const noexcept {
    return static_cast<parsed_array&>(*array.reached.load(std::memory_order_relaxed));
}

node* parsed_document::reached_part(const parsed_record& value) const noexcept {
    return value.reached.load(std::memory_order_acquire);
}

abi::IJsonValue* parsed_document::interface_of(node& part) noexcept {
    switch (part.kind()) {
        case abi::JsonValueType_Object: return static_cast<parsed_object&>(part).as_value();
        case abi::JsonValueType_Array: return static_cast<parsed_array&>(part).as_value();
        default: return static_cast<parsed_value&>(part).as_value();
    }
}

parsed_document& parsed_document::of(const node& part) noexcept {
    return static_cast<const parsed_part&>(part).document();
}

}  // namespace platform::json
