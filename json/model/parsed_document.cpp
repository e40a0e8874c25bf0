#include "model/parsed_document.h"

#include <algorithm>
#include <memory>
#include <new>
#include <thread>

#include "model/parsed_parts.h"

namespace platform::json {
namespace {

// A container's room: space for its wrapper, whichever of the two it is.
constexpr std::size_t kRoomSize = std::max(sizeof(parsed_object), sizeof(parsed_array));
constexpr std::size_t kRoomAlign = std::max(alignof(parsed_object), alignof(parsed_array));

constexpr std::size_t round_up(std::size_t bytes, std::size_t alignment) noexcept {
    return (bytes + alignment - 1) / alignment * alignment;
}

// What `reached` holds while a thread puts a container's wrapper in its room.
node* being_made() noexcept {
    static char marker;
    return reinterpret_cast<node*>(&marker);
}

// The document's parts in reverse order of reaching: a list through their next_reached.
std::atomic<parsed_part*>& reached_list(std::byte* head) noexcept {
    return *std::launder(reinterpret_cast<std::atomic<parsed_part*>*>(head));
}

}  // namespace

parsed_document* parsed_document::create(std::span<const record_draft> records, std::u16string_view units,
                                         std::uint32_t containers) {
    // [document | list head | rooms | records | units], each part aligned for what it holds.
    const std::size_t head_at = round_up(sizeof(parsed_document), alignof(std::atomic<parsed_part*>));
    const std::size_t rooms_at = round_up(head_at + sizeof(std::atomic<parsed_part*>), kRoomAlign);
    const std::size_t records_at = round_up(rooms_at + containers * kRoomSize, alignof(parsed_record));
    const std::size_t units_at = records_at + records.size() * sizeof(parsed_record);
    const std::size_t bytes = units_at + units.size() * sizeof(char16_t);
    static_assert(alignof(parsed_document) <= alignof(std::max_align_t) && kRoomAlign <= alignof(std::max_align_t));

    auto* memory = static_cast<std::byte*>(::operator new(bytes));
    auto* document = new (memory) parsed_document();
    new (memory + head_at) std::atomic<parsed_part*>(nullptr);
    document->m_rooms = memory + rooms_at;
    document->m_room_count = containers;
    document->m_records = reinterpret_cast<parsed_record*>(memory + records_at);
    for (std::size_t at = 0; at < records.size(); ++at) new (document->m_records + at) parsed_record(records[at]);
    document->m_record_count = static_cast<std::uint32_t>(records.size());
    document->m_units = reinterpret_cast<char16_t*>(memory + units_at);
    std::copy(units.begin(), units.end(), document->m_units);
    return document;
}

std::uint32_t parsed_document::release() noexcept {
    const std::uint32_t remaining = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        this->~parsed_document();
        ::operator delete(static_cast<void*>(this));
    }
    return remaining;
}

parsed_document::~parsed_document() {
    auto* head =
        reinterpret_cast<std::byte*>(this) + round_up(sizeof(parsed_document), alignof(std::atomic<parsed_part*>));
    parsed_part* part = reached_list(head).load(std::memory_order_acquire);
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

node& parsed_document::make_part(const parsed_record& value) {
    std::byte* room = m_rooms + static_cast<std::size_t>(value.room) * kRoomSize;
    switch (value.kind) {
        case abi::JsonValueType_Object: return *new (room) parsed_object(*this, value);
        case abi::JsonValueType_Array: return *new (room) parsed_array(*this, value);
        default: return *new parsed_value(*this, value);
    }
}

node& parsed_document::reach(const parsed_record& value) {
    node* part = value.reached.load(std::memory_order_acquire);
    if (part && part != being_made()) return *part;
    auto* head =
        reinterpret_cast<std::byte*>(this) + round_up(sizeof(parsed_document), alignof(std::atomic<parsed_part*>));
    const auto put_on_list = [&](node& made) {
        auto& list = reached_list(head);
        auto* link = static_cast<parsed_part*>(&made);
        link->next_reached = list.load(std::memory_order_relaxed);
        while (!list.compare_exchange_weak(link->next_reached, link, std::memory_order_acq_rel)) {}
    };
    if (value.kind == abi::JsonValueType_Object || value.kind == abi::JsonValueType_Array) {
        // One thread puts the wrapper in the room (which cannot fail); the others wait for it.
        node* expected = nullptr;
        if (value.reached.compare_exchange_strong(expected, being_made(), std::memory_order_acq_rel)) {
            node& made = make_part(value);
            put_on_list(made);
            value.reached.store(&made, std::memory_order_release);
            return made;
        }
        while ((part = value.reached.load(std::memory_order_acquire)) == being_made()) std::this_thread::yield();
        return *part;
    }
    // A scalar's value is made on the heap; of two threads that race, one keeps its own.
    std::unique_ptr<parsed_value> made(static_cast<parsed_value*>(&make_part(value)));
    node* expected = nullptr;
    if (!value.reached.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return *expected;
    put_on_list(*made);
    return *made.release();
}

node* parsed_document::reached_part(const parsed_record& value) const noexcept {
    node* part = value.reached.load(std::memory_order_acquire);
    return part == being_made() ? nullptr : part;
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
