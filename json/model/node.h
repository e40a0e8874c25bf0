// What this library's own values are beneath their interfaces. The parser, the writer and the
// containers work on a tree of nodes directly; a value made elsewhere is reached only through
// its IJsonValue.
#pragma once

#include "windows.data.json.h"

namespace platform::json {

namespace abi = ABI::Windows::Data::Json;

// The kind and the form say which class a node is. Built by a caller: a JsonObject for Object,
// a JsonArray for Array, a JsonValue for every other kind. Parsed: a parsed_object, a
// parsed_array or a parsed_value, parts of a parsed_document.
class node {
public:
    enum class form : unsigned char { built, parsed };

    explicit node(abi::JsonValueType kind, form shape = form::built) noexcept : m_kind(kind), m_form(shape) {}
    abi::JsonValueType kind() const noexcept { return m_kind; }
    bool is_parsed() const noexcept { return m_form == form::parsed; }
    bool is_container() const noexcept {
        return m_kind == abi::JsonValueType_Object || m_kind == abi::JsonValueType_Array;
    }

private:
    abi::JsonValueType m_kind;
    form m_form;
};

// Answered by this library's own values only, and never listed by GetIids. Each of them counts
// its references once for all its interfaces.
struct INodeSource : IUnknown {
    static constexpr IID iid{0x950AA520, 0x283B, 0x446B, {0xAE, 0x62, 0x6F, 0x3B, 0xC6, 0xC3, 0x0B, 0xCF}};
    virtual const node* STDMETHODCALLTYPE get_node() noexcept = 0;
};

}  // namespace platform::json
