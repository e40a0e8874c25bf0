#include "model/member_table.h"

#include <algorithm>
#include <utility>

namespace platform::json {

std::ptrdiff_t member_table::position_of(std::u16string_view name) const noexcept {
    if (!m_index.empty()) {
        const auto found = m_index.find(name);
        return found == m_index.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
    }
    for (std::size_t at = 0; at < m_members.size(); ++at) {
        if (m_members[at].name == name) return static_cast<std::ptrdiff_t>(at);
    }
    return -1;
}

const held_value* member_table::find(std::u16string_view name) const noexcept {
    const std::ptrdiff_t at = position_of(name);
    return at < 0 ? nullptr : &m_members[static_cast<std::size_t>(at)].value;
}

void member_table::set(std::u16string_view name, held_value value) {
    if (const std::ptrdiff_t at = position_of(name); at >= 0) {
        m_members[static_cast<std::size_t>(at)].value = std::move(value);
        return;
    }
    auto* units = static_cast<char16_t*>(
        m_memory.allocate(std::max<std::size_t>(name.size(), 1) * sizeof(char16_t), alignof(char16_t)));
    std::copy(name.begin(), name.end(), units);
    const std::u16string_view kept(units, name.size());
    if (m_members.size() == m_members.capacity()) {
        m_members.reserve(m_members.empty() ? 4 : 2 * m_members.size());  // then the push below cannot fail
    }
    if (m_members.size() + 1 >= kIndexedFrom) {
        if (m_index.empty()) {
            decltype(m_index) index;
            for (std::size_t at = 0; at < m_members.size(); ++at) index.emplace(m_members[at].name, at);
            m_index.swap(index);
        }
        m_index.emplace(kept, m_members.size());
    }
    m_members.push_back({kept, std::move(value)});
}

}  // namespace platform::json
