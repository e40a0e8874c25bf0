#include "model/held_value.h"

#include "comkit/failure.h"
#include "model/parsed_document.h"

namespace platform::json {

held_value held_value::borrow(node& part) noexcept {
    return held_value(comkit::com_ptr<abi::IJsonValue>::attach(parsed_document::interface_of(part)), &part, true);
}

held_value held_value::take(node& part) noexcept {
    return held_value(comkit::com_ptr<abi::IJsonValue>::attach(parsed_document::interface_of(part)), &part, false);
}

// One query tells this library's values from others and takes the reference the holder keeps:
// every value that answers INodeSource counts its references once for all its interfaces, so
// the reference taken through INodeSource is as well the value's own.
held_value held_value::adopt(abi::IJsonValue* value, const parsed_document* holder) {
    comkit::com_ptr<INodeSource> source;
    (void)value->QueryInterface(comkit::iid_of<INodeSource>(), source.put_void());
    const node* own = source ? source->get_node() : nullptr;
    if (!own) return held_value(comkit::com_ptr<abi::IJsonValue>::copy_from(value), nullptr, false);
    if (holder && own->is_parsed() && &parsed_document::of(*own) == holder) {
        return borrow(const_cast<node&>(*own));  // `source` gives its reference back
    }
    source.detach();
    return held_value(comkit::com_ptr<abi::IJsonValue>::attach(value), own, false);
}

abi::JsonValueType held_value::kind() const {
    if (m_node) return m_node->kind();
    abi::JsonValueType kind = abi::JsonValueType_Null;
    comkit::check(m_value->get_ValueType(&kind));
    return kind;
}

}  // namespace platform::json
