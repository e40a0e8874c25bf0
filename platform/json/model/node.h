// What this library's own values are beneath their interfaces. The parser, the writer and the
// containers work on a tree of nodes directly; a value made elsewhere is reached only through
// its IJsonValue.
#pragma once

#include "windows.data.json.h"

namespace platform::json {

namespace abi = ABI::Windows::Data::Json;

// The kind says which class a node is: a JsonObject for Object, a JsonArray for Array, and a
// JsonValue for every other kind.
class node {
public:
    explicit node(abi::JsonValueType kind) noexcept : m_kind(kind) {}
    abi::JsonValueType kind() const noexcept { return m_kind; }
    bool is_container() const noexcept {
        return m_kind == abi::JsonValueType_Object || m_kind == abi::JsonValueType_Array;
    }

private:
    abi::JsonValueType m_kind;
};

// Answered by this library's own values only, and never listed by GetIids.
struct INodeSource : IUnknown {
    static constexpr IID iid{0x950AA520, 0x283B, 0x446B, {0xAE, 0x62, 0x6F, 0x3B, 0xC6, 0xC3, 0x0B, 0xCF}};
    virtual const node* STDMETHODCALLTYPE get_node() noexcept = 0;
};

}  // namespace platform::json
