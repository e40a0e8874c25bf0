#include "model/member_table.h"

#include <algorithm>
#include <memory_resource>
#include <new>
#include <unordered_map>
#include <utility>

namespace platform::json {

struct member_table::large_part {
    struct name_hash {
        std::size_t operator()(std::u16string_view name) const noexcept {
            return std::hash<std::u16string_view>{}(name);
        }
    };
    // Names are never removed, so their memory only grows until the table goes.
    std::pmr::monotonic_buffer_resource names;
    std::unordered_map<std::u16string_view, std::size_t, name_hash> index;
};

member_table::member_table() noexcept = default;

member_table::~member_table() {
    std::destroy_n(m_members, m_size);
    if (m_capacity > kInlineMembers) ::operator delete(m_members);
}

std::ptrdiff_t member_table::position_of(std::u16string_view name) const noexcept {
    if (m_large && !m_large->index.empty()) {
        const auto found = m_large->index.find(name);
        return found == m_large->index.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
    }
    for (std::size_t at = 0; at < m_size; ++at) {
        if (m_members[at].name == name) return static_cast<std::ptrdiff_t>(at);  // the lengths first
    }
    return -1;
}

const held_value* member_table::find(std::u16string_view name) const noexcept {
    const std::ptrdiff_t at = position_of(name);
    return at < 0 ? nullptr : &m_members[static_cast<std::size_t>(at)].value;
}

std::u16string_view member_table::keep_name(std::u16string_view name) {
    char16_t* units = nullptr;
    if (name.size() <= kInlineNameUnits - m_name_units) {
        units = m_inline_names + m_name_units;
        m_name_units += name.size();
    } else {
        if (!m_large) m_large = std::make_unique<large_part>();
        units = static_cast<char16_t*>(
            m_large->names.allocate(std::max<std::size_t>(name.size(), 1) * sizeof(char16_t), alignof(char16_t)));
    }
    std::copy(name.begin(), name.end(), units);
    return {units, name.size()};
}

// Moves the members into an array twice as long; a move of a held value cannot fail.
void member_table::make_room() {
    const std::size_t capacity = 2 * m_capacity;
    auto* moved = static_cast<member*>(::operator new(capacity * sizeof(member)));
    std::uninitialized_move_n(m_members, m_size, moved);
    std::destroy_n(m_members, m_size);
    if (m_capacity > kInlineMembers) ::operator delete(m_members);
    m_members = moved;
    m_capacity = capacity;
}

void member_table::set(std::u16string_view name, held_value value) {
    if (const std::ptrdiff_t at = position_of(name); at >= 0) {
        m_members[static_cast<std::size_t>(at)].value = std::move(value);
        return;
    }
    if (m_size == m_capacity) make_room();  // then the member's construction below cannot fail
    const std::u16string_view kept = keep_name(name);
    if (m_size + 1 >= kIndexedFrom) {
        if (!m_large) m_large = std::make_unique<large_part>();
        auto& index = m_large->index;
        if (index.empty()) {
            std::remove_reference_t<decltype(index)> built;
            for (std::size_t at = 0; at < m_size; ++at) built.emplace(m_members[at].name, at);
            index.swap(built);
        }
        index.emplace(kept, m_size);
    }
    new (m_members + m_size) member{kept, std::move(value)};
    ++m_size;
}

}  // namespace platform::json
