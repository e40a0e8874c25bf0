#include "model/parsed_parts.h"

namespace platform::json {

std::optional<found_value> parsed_object::find(std::u16string_view name) const {
    if (m_changed) {
        if (const held_value* found = m_changed->find(name)) return found_value(*found, kOtherKindOfMember);
        return std::nullopt;
    }
    // From the end: of duplicate names the last one counts.
    const auto members = document().children(record());
    for (auto at = members.rbegin(); at != members.rend(); ++at) {
        if (document().name_of(*at) == name) return found_value(document(), *at);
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
