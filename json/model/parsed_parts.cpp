#include "model/parsed_parts.h"

#include <cstdint>
#include <cstring>

namespace platform::json {

namespace {

bool same_four(const char16_t* left, const char16_t* right) noexcept {
    std::uint64_t four_left, four_right;
    std::memcpy(&four_left, left, sizeof four_left);
    std::memcpy(&four_right, right, sizeof four_right);
    return four_left == four_right;
}

// Equality alone, which needs no ordering of the units: four units at a time, the last four
// overlapping the four before them where the count is no multiple of four.
bool same_units(const char16_t* left, const char16_t* right, std::size_t count) noexcept {
    if (count < 4) {
        for (std::size_t at = 0; at < count; ++at) {
            if (left[at] != right[at]) return false;
        }
        return true;
    }
    for (std::size_t at = 0; at + 4 < count; at += 4) {
        if (!same_four(left + at, right + at)) return false;
    }
    return same_four(left + count - 4, right + count - 4);
}

}  // namespace

std::optional<found_value> parsed_object::find(std::u16string_view name) const {
    if (m_changed) {
        if (const held_value* found = m_changed->find(name)) return found_value(*found, kOtherKindOfMember);
        return std::nullopt;
    }
    // From the end: of duplicate names the last one counts. The length first, then the units.
    const auto members = document().children(record());
    for (std::size_t at = members.size(); at-- > 0;) {
        const parsed_record& member = members[at];
        if (member.name_length == name.size() &&
            same_units(document().name_of(member).data(), name.data(), name.size())) {
            return found_value(document(), member);
        }
    }
    return std::nullopt;
}

void parsed_object::set(std::u16string_view name, abi::IJsonValue* value) {
    held_value adopted = held_value::adopt(value, &document());
    if (!m_changed) {
        // The members so far, each borrowed from the document, in the text's order.
        auto table = std::make_unique<member_table>();
        for (const parsed_record& member : document().children(record())) {
            table->set(document().name_of(member), held_value::borrow(document().reach(member)));
        }
        m_changed = std::move(table);
    }
    m_changed->set(name, std::move(adopted));
}

}  // namespace platform::json
