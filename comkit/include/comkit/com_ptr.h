// The owning interface pointer: the one place that calls AddRef and Release.
#pragma once

#include <utility>

#include "iid.h"
#include "windows.h"

namespace comkit {

template <typename I>
class com_ptr {
public:
    com_ptr() noexcept = default;
    com_ptr(std::nullptr_t) noexcept {}
    com_ptr(const com_ptr& other) noexcept : m_ptr(other.m_ptr) { add_ref(); }
    com_ptr(com_ptr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    template <typename J>
    com_ptr(const com_ptr<J>& other) noexcept : m_ptr(other.get()) {
        add_ref();
    }
    ~com_ptr() { release(); }

    com_ptr& operator=(com_ptr other) noexcept {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    // Takes over a reference that the caller already owns.
    static com_ptr attach(I* raw) noexcept {
        com_ptr result;
        result.m_ptr = raw;
        return result;
    }
    // Shares a borrowed pointer by taking one more reference.
    static com_ptr copy_from(I* raw) noexcept {
        com_ptr result;
        result.m_ptr = raw;
        result.add_ref();
        return result;
    }

    I* get() const noexcept { return m_ptr; }
    I* operator->() const noexcept { return m_ptr; }
    I& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

    // Releases what is held and hands out the slot for an out parameter.
    I** put() noexcept {
        release();
        return &m_ptr;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
    I* detach() noexcept { return std::exchange(m_ptr, nullptr); }
    void reset() noexcept { release(); }

    // Hands a new reference to an out parameter.
    void copy_to(I** out) const noexcept {
        *out = m_ptr;
        if (m_ptr) m_ptr->AddRef();
    }

    template <typename J>
    com_ptr<J> try_as() const noexcept {
        com_ptr<J> result;
        if (m_ptr) m_ptr->QueryInterface(iid_of<J>(), result.put_void());
        return result;
    }
    template <typename J>
    HRESULT as(com_ptr<J>& result) const noexcept {
        if (!m_ptr) return E_POINTER;
        return m_ptr->QueryInterface(iid_of<J>(), result.put_void());
    }

    friend bool operator==(const com_ptr& a, const com_ptr& b) noexcept { return a.m_ptr == b.m_ptr; }
    friend bool operator==(const com_ptr& a, std::nullptr_t) noexcept { return a.m_ptr == nullptr; }

private:
    void add_ref() const noexcept {
        if (m_ptr) m_ptr->AddRef();
    }
    void release() noexcept {
        if (I* old = std::exchange(m_ptr, nullptr)) old->Release();
    }

    I* m_ptr = nullptr;
};

}  // namespace comkit
