// A value that a container or a parse holds: its interface, and its node when it is one of this
// library's values (a caller may hand SetNamedValue a value of its own making).
#pragma once

#include <utility>

#include "comkit/com_ptr.h"
#include "model/node.h"
#include "model/release_queue.h"

namespace platform::json {

class parsed_document;

class held_value {
public:
    held_value() noexcept = default;
    held_value(held_value&& other) noexcept
        : m_value(std::move(other.m_value)),
          m_node(std::exchange(other.m_node, nullptr)),
          m_borrowed(std::exchange(other.m_borrowed, false)) {}
    held_value& operator=(held_value&& other) noexcept {
        held_value old(std::move(*this));
        m_value = std::move(other.m_value);
        m_node = std::exchange(other.m_node, nullptr);
        m_borrowed = std::exchange(other.m_borrowed, false);
        return *this;
    }
    held_value(const held_value&) = delete;
    held_value& operator=(const held_value&) = delete;
    ~held_value() {
        if (m_borrowed) {
            m_value.detach();
            return;
        }
        release_value(m_value, m_node && m_node->is_container());
    }

    // One of this library's values, D being its class.
    template <typename D>
    static held_value own(const comkit::com_ptr<D>& value) noexcept {
        return held_value(comkit::com_ptr<abi::IJsonValue>::copy_from(static_cast<abi::IJsonValue*>(value.get())),
                          static_cast<const node*>(value.get()), false);
    }
    // A part of the parsed document whose container holds it: the document keeps the part, and
    // a reference to it would keep the document alive for ever.
    static held_value borrow(node& part) noexcept;
    // A part of a parsed document, holding the reference that the caller owned.
    static held_value take(node& part) noexcept;
    // A caller's value, which may or may not be one of this library's; a part of `holder`'s own
    // document is borrowed.
    static held_value adopt(abi::IJsonValue* value, const parsed_document* holder = nullptr);

    explicit operator bool() const noexcept { return static_cast<bool>(m_value); }
    abi::IJsonValue* get() const noexcept { return m_value.get(); }
    // Null for a value made elsewhere.
    const node* own_node() const noexcept { return m_node; }
    // Asks a value made elsewhere through its interface; that may fail.
    abi::JsonValueType kind() const;

private:
    held_value(comkit::com_ptr<abi::IJsonValue> value, const node* own, bool borrowed) noexcept
        : m_value(std::move(value)), m_node(own), m_borrowed(borrowed) {}

    comkit::com_ptr<abi::IJsonValue> m_value;
    const node* m_node = nullptr;
    bool m_borrowed = false;
};

}  // namespace platform::json
