// The members of a JSON object: in the order of insertion, found by name. Setting a name that is
// there already replaces its value in place. A small table is a flat array found by a scan that
// compares lengths before units; a large one keeps an index by name, so that setting n members
// costs n look-ups, not n squared comparisons. The first few members and their names live in the
// table itself: a small request object costs no allocation of its own, and its table none to go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "model/held_value.h"

namespace platform::json {

struct member {
    std::u16string_view name;  // in the table's memory
    held_value value;
};

class member_table {
public:
    member_table() noexcept;
    member_table(const member_table&) = delete;
    member_table& operator=(const member_table&) = delete;
    ~member_table();

    // Null when there is no such member.
    const held_value* find(std::u16string_view name) const noexcept;
    void set(std::u16string_view name, held_value value);

    std::size_t size() const noexcept { return m_size; }
    const member& operator[](std::size_t at) const noexcept { return m_members[at]; }

private:
    static constexpr std::size_t kInlineMembers = 4;
    static constexpr std::size_t kInlineNameUnits = 64;
    // Below this many members a scan is cheaper than hashing.
    static constexpr std::size_t kIndexedFrom = 16;

    // What only a larger table needs: the memory of the names beyond the inline ones and the
    // index by name (member_table.cpp).
    struct large_part;

    std::ptrdiff_t position_of(std::u16string_view name) const noexcept;
    std::u16string_view keep_name(std::u16string_view name);
    void make_room();

    member* m_members = reinterpret_cast<member*>(m_inline);
    std::size_t m_size = 0;
    std::size_t m_capacity = kInlineMembers;
    std::size_t m_name_units = 0;  // used of m_inline_names
    std::unique_ptr<large_part> m_large;
    alignas(member) std::byte m_inline[kInlineMembers * sizeof(member)];
    char16_t m_inline_names[kInlineNameUnits];
};

}  // namespace platform::json
