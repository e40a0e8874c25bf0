// The members of a JSON object: in the order of insertion, found by name. Setting a name that is
// there already replaces its value in place. A large table keeps an index by name, so that
// setting n members costs n look-ups, not n squared comparisons. The first few members and
// their names live in the table itself: a small request object costs no allocation of its own.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/held_value.h"

namespace platform::json {

struct member {
    std::u16string_view name;  // in the table's memory
    held_value value;
};

class member_table {
public:
    member_table() = default;
    member_table(const member_table&) = delete;
    member_table& operator=(const member_table&) = delete;

    // Null when there is no such member.
    const held_value* find(std::u16string_view name) const noexcept;
    void set(std::u16string_view name, held_value value);

    std::size_t size() const noexcept { return m_members.size(); }
    const member& operator[](std::size_t at) const noexcept { return m_members[at]; }

private:
    struct name_hash {
        std::size_t operator()(std::u16string_view name) const noexcept {
            return std::hash<std::u16string_view>{}(name);
        }
    };
    // Below this many members a scan is cheaper than hashing.
    static constexpr std::size_t kIndexedFrom = 16;

    std::ptrdiff_t position_of(std::u16string_view name) const noexcept;

    // Names are never removed, so their memory only grows until the table goes.
    alignas(std::max_align_t) std::byte m_inline[256];
    std::pmr::monotonic_buffer_resource m_memory{m_inline, sizeof m_inline};
    std::pmr::vector<member> m_members{&m_memory};
    std::unordered_map<std::u16string_view, std::size_t, name_hash> m_index;
};

}  // namespace platform::json
