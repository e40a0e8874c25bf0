// A parsed text in one allocation: every value of the tree as a compact record (the children of
// a container side by side), the units of every name and string, and the wrapper of each object
// and array. A caller reaches the tree through COM objects that share the document's one
// reference count: the tree lives while any of them is held, and counts once in the module's live
// objects. The containers' wrappers are made with the document, before any thread can see it, so
// that reaching one is a plain read; a scalar's value is made on the heap when a caller first
// asks for it as a value.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "comkit/implements.h"
#include "model/node.h"
#include "support/live_object.h"

namespace platform::json {

// What the parser writes for each value.
struct record_draft {
    abi::JsonValueType kind = abi::JsonValueType_Null;
    std::uint32_t name_offset = 0;  // a member's name in the units; empty in an array and at the top
    std::uint32_t name_length = 0;
    std::uint32_t room = 0;  // a container's wrapper room
    union {
        double number;
        bool flag;
        struct {
            std::uint32_t offset, length;
        } text;  // a string's units
        struct {
            std::uint32_t first, count;
        } children;  // a container's records
    };
    record_draft() noexcept : number(0) {}
};

struct parsed_record : record_draft {
    explicit parsed_record(const record_draft& draft) noexcept : record_draft(draft) {}
    // The COM object made for this value, once a caller reached it.
    mutable std::atomic<node*> reached{nullptr};
};

class parsed_object;
class parsed_array;

class parsed_document final : comkit::module_counted, live_object {
public:
    // A document holding `records` and then `root`, `units` and the wrappers of `containers`
    // objects and arrays (each record's room among them), with one reference. Lack of memory
    // throws.
    static parsed_document* create(std::span<const record_draft> records, const record_draft& root,
                                   std::u16string_view units, std::uint32_t containers);

    void add_ref() noexcept { m_references.fetch_add(1, std::memory_order_relaxed); }
    std::uint32_t release() noexcept;

    const parsed_record& root() const noexcept { return m_records[m_record_count - 1]; }
    std::span<const parsed_record> children(const parsed_record& container) const noexcept {
        return {m_records + container.children.first, container.children.count};
    }
    std::u16string_view name_of(const parsed_record& value) const noexcept {
        return {m_units + value.name_offset, value.name_length};
    }
    std::u16string_view text_of(const parsed_record& value) const noexcept {
        return {m_units + value.text.offset, value.text.length};
    }

    // The COM object of a value, made on the first call for a scalar; borrowed: the caller adds a
    // reference if it keeps it. Lack of memory throws.
    node& reach(const parsed_record& value);
    // The wrapper of an object, and of an array.
    parsed_object& object_of(const parsed_record& object) const noexcept;
    parsed_array& array_of(const parsed_record& array) const noexcept;

    // The COM object of a value if it exists (always for a container), else null.
    node* reached_part(const parsed_record& value) const noexcept;

    // The IJsonValue of one of this library's parsed nodes.
    static abi::IJsonValue* interface_of(node& part) noexcept;
    // The document of a parsed node.
    static parsed_document& of(const node& part) noexcept;

private:
    parsed_document() = default;
    ~parsed_document();
    void make_containers() noexcept;

    std::atomic<std::uint32_t> m_references{1};
    std::size_t m_bytes = 0;  // of the document's memory
    std::uint32_t m_record_count = 0;
    std::uint32_t m_room_count = 0;
    parsed_record* m_records = nullptr;
    char16_t* m_units = nullptr;
    std::byte* m_rooms = nullptr;
};

}  // namespace platform::json
