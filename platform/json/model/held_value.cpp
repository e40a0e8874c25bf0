#include "model/held_value.h"

#include "comkit/failure.h"

namespace platform::json {

held_value held_value::adopt(abi::IJsonValue* value) {
    auto shared = comkit::com_ptr<abi::IJsonValue>::copy_from(value);
    const auto source = shared.try_as<INodeSource>();
    return held_value(std::move(shared), source ? source->get_node() : nullptr);
}

abi::JsonValueType held_value::kind() const {
    if (m_node) return m_node->kind();
    abi::JsonValueType kind = abi::JsonValueType_Null;
    comkit::check(m_value->get_ValueType(&kind));
    return kind;
}

}  // namespace platform::json
