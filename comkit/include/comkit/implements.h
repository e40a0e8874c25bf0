// The one way this codebase writes a COM object: a class lists its interfaces once,
//
//     struct Thing final : comkit::implements<Thing, IThing, comkit::with_weak_references> { ... };
//
// and gets QueryInterface, GetIids, atomic reference counting, IAgileObject, IMarshal through the
// free-threaded marshaler and (on request) IWeakReferenceSource from that list. Every object
// counts in its module's live-object count from construction to destruction.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "com_ptr.h"
#include "iid.h"
#include "inspectable.h"
#include "thread_stripes.h"
#include "weakreference.h"
#include "wide_text.h"
#include "winstring.h"

namespace comkit {

// The count of a module's live objects, on stripes that only their thread writes (see
// thread_stripes.h), so that making and freeing an object costs no locked write. Stripes only
// count up, made and freed apart, and a check reads every "freed" before any "made": then an
// object alive through the check is counted as made, or was made later by one that is, so the
// difference is 0 only when none is alive, even while objects hand over to each other across
// threads (a signed count per stripe can read 0 then).
// - add() is a plain increment of "made"; remove() one of "freed" with a release store.
// - load() first calls FlushProcessWriteBuffers, which makes every count store that precedes it
//   visible, so an object made before the check is seen as made. Then it reads with acquire
//   loads: a "freed" it sees was stored after its object's "made", on whichever thread, so the
//   release/acquire pair carries "made happened before freed" into the reads of "made" that
//   follow, and no object is seen freed but not made.
// On a shared stripe, or under ThreadSanitizer, the counts are locked read-modify-writes.
class object_count {
public:
    void add() noexcept { count(&padded::made, std::memory_order_relaxed); }
    void remove() noexcept { count(&padded::freed, std::memory_order_release); }
    std::int64_t load() const noexcept {
        FlushProcessWriteBuffers();
        std::uint64_t freed = 0;
        for (const padded& stripe : m_stripes) freed += stripe.freed.load(std::memory_order_acquire);
        std::uint64_t made = 0;
        for (const padded& stripe : m_stripes) made += stripe.made.load(std::memory_order_acquire);
        return static_cast<std::int64_t>(made - freed);
    }

private:
    // Two cache lines per stripe, since processors fetch lines in adjacent pairs.
    struct alignas(128) padded {
        std::atomic<std::uint64_t> made{0};
        std::atomic<std::uint64_t> freed{0};
    };
    void count(std::atomic<std::uint64_t> padded::*counter, std::memory_order plain_order) noexcept {
        const thread_stripes::seat seat = thread_stripes::of_this_thread();
        thread_stripes::add_to(m_stripes[seat.index].*counter, std::uint64_t{1}, seat.plain, plain_order,
                               std::memory_order_seq_cst);
    }

    padded m_stripes[thread_stripes::stripe_count];
};

// Per module: hidden visibility gives every shared library its own count.
inline object_count module_object_count;

// Markers that may stand in the interface list.
struct with_weak_references {};
struct non_agile {};  // answers neither IAgileObject nor IMarshal
// A part of a larger object that lives exactly as long as it: AddRef and Release go to
// D::owner_add_ref and D::owner_release, the owner destroys the part, and only the owner counts
// in the module's live objects.
struct owner_lifetime {};

namespace detail {

template <typename T>
inline constexpr bool is_interface = std::is_base_of_v<IUnknown, T>;
template <typename... T>
inline constexpr bool any_inspectable = (std::is_base_of_v<IInspectable, T> || ...);
template <typename Marker, typename... T>
inline constexpr bool has_marker = (std::is_same_v<Marker, T> || ...);

template <typename First, typename... Rest>
struct first_interface {
    using type = std::conditional_t<is_interface<First>, First, typename first_interface<Rest...>::type>;
};
template <typename Last>
struct first_interface<Last> {
    using type = Last;
};

struct object_counted {
    object_counted() noexcept { module_object_count.add(); }
    object_counted(const object_counted&) = delete;
    object_counted& operator=(const object_counted&) = delete;
    ~object_counted() { module_object_count.remove(); }
};
struct not_counted {};

// The control block of an object that has handed out a weak reference: it owns the strong count
// from then on, so that Resolve can tell whether the object still lives.
class weak_reference final : public IWeakReference, object_counted {
public:
    weak_reference(IUnknown* object, std::uint32_t strong) noexcept : m_object(object), m_strong(strong) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept override {
        if (!object) return E_POINTER;
        if (riid == iid_of<IUnknown>() || riid == iid_of<IWeakReference>() || riid == iid_of<IAgileObject>()) {
            *object = static_cast<IWeakReference*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return m_weak.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() noexcept override {
        const ULONG remaining = m_weak.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 0) delete this;
        return remaining;
    }
    HRESULT STDMETHODCALLTYPE Resolve(REFIID riid, IInspectable** object) noexcept override {
        if (!object) return E_POINTER;
        *object = nullptr;
        std::uint32_t strong = m_strong.load(std::memory_order_acquire);
        do {
            if (strong == 0) return S_OK;  // the object is gone
        } while (!m_strong.compare_exchange_weak(strong, strong + 1, std::memory_order_acq_rel));
        const auto held = com_ptr<IUnknown>::attach(m_object);  // gives back the reference taken above
        return held->QueryInterface(riid, reinterpret_cast<void**>(object));
    }

    std::uint32_t add_strong() noexcept { return m_strong.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::uint32_t release_strong() noexcept { return m_strong.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    void set_strong(std::uint32_t strong) noexcept { m_strong.store(strong, std::memory_order_relaxed); }

private:
    IUnknown* m_object;
    std::atomic<std::uint32_t> m_strong;
    std::atomic<std::uint32_t> m_weak{1};  // the object's own
};

struct no_weak_source {
    explicit no_weak_source(void*) noexcept {}
};

template <typename Outer>
struct weak_source final : IWeakReferenceSource {
    explicit weak_source(Outer* outer) noexcept : m_outer(outer) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept override {
        return m_outer->QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return m_outer->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return m_outer->Release(); }
    HRESULT STDMETHODCALLTYPE GetWeakReference(IWeakReference** reference) noexcept override {
        return m_outer->get_weak_reference(reference);
    }
    Outer* m_outer;
};

// IUnknown for the listed interfaces.
template <typename D, typename... I>
class unknown_impl : public I..., std::conditional_t<has_marker<owner_lifetime, I...>, not_counted, object_counted> {
    using first = typename first_interface<I...>::type;
    static constexpr bool agile = !has_marker<non_agile, I...>;
    static constexpr bool weak = has_marker<with_weak_references, I...>;
    static constexpr bool owned = has_marker<owner_lifetime, I...>;
    static_assert(!(owned && weak), "a part has no weak references of its own");

public:
    unknown_impl() noexcept : m_weak_source(this) {}
    unknown_impl(const unknown_impl&) = delete;
    unknown_impl& operator=(const unknown_impl&) = delete;
    virtual ~unknown_impl() {
        if (IUnknown* marshaler = m_marshaler.load(std::memory_order_acquire)) com_ptr<IUnknown>::attach(marshaler);
        const std::uintptr_t state = m_references.load(std::memory_order_acquire);
        if (state & 1) com_ptr<IWeakReference>::attach(block(state));  // the object's own weak reference
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid == iid_of<IUnknown>()) {
            *object = identity();
        } else if constexpr (agile) {
            if (riid == iid_of<IAgileObject>()) *object = identity();
            if (riid == iid_of<IMarshal>()) return query_marshaler(object);
        }
        if (!*object) {
            if constexpr (weak) {
                if (riid == iid_of<IWeakReferenceSource>())
                    *object = static_cast<IWeakReferenceSource*>(&m_weak_source);
            }
        }
        if (!*object) {
            if constexpr (any_inspectable<I...>) {
                if (riid == iid_of<IInspectable>()) *object = first_inspectable<I...>();
            }
        }
        if (!*object) *object = find_listed<I...>(riid);
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    // Acquire: a thread that finds the weak reference block must also see it constructed.
    ULONG STDMETHODCALLTYPE AddRef() noexcept override {
        if constexpr (owned) return static_cast<D*>(this)->owner_add_ref();
        std::uintptr_t state = m_references.load(std::memory_order_acquire);
        for (;;) {
            if (state & 1) return block(state)->add_strong();
            if (m_references.compare_exchange_weak(state, state + 2, std::memory_order_acquire)) {
                return static_cast<ULONG>((state >> 1) + 1);
            }
        }
    }

    ULONG STDMETHODCALLTYPE Release() noexcept override {
        if constexpr (owned) return static_cast<D*>(this)->owner_release();
        std::uintptr_t state = m_references.load(std::memory_order_acquire);
        for (;;) {
            if (state & 1) {
                const ULONG remaining = block(state)->release_strong();
                if (remaining == 0) delete this;
                return remaining;
            }
            // The last reference, and no weak one: nobody else can take a reference any more,
            // and the acquire load saw every release before this one, so no locked write is due.
            if (state == 2) {
                delete this;
                return 0;
            }
            if (m_references.compare_exchange_weak(state, state - 2, std::memory_order_acq_rel)) {
                const auto remaining = static_cast<ULONG>((state >> 1) - 1);
                if (remaining == 0) delete this;
                return remaining;
            }
        }
    }

    HRESULT get_weak_reference(IWeakReference** reference) noexcept {
        if (!reference) return E_POINTER;
        *reference = nullptr;
        std::uintptr_t state = m_references.load(std::memory_order_acquire);
        if (!(state & 1)) {
            auto* fresh = new (std::nothrow) weak_reference(identity(), static_cast<std::uint32_t>(state >> 1));
            if (!fresh) return E_OUTOFMEMORY;
            auto owned = com_ptr<IWeakReference>::attach(fresh);
            for (;;) {
                if (m_references.compare_exchange_weak(state, reinterpret_cast<std::uintptr_t>(fresh) | 1,
                                                       std::memory_order_acq_rel)) {
                    owned.detach();  // now the object's own weak reference
                    break;
                }
                if (state & 1) break;  // another thread made one first; ours goes away
                fresh->set_strong(static_cast<std::uint32_t>(state >> 1));
            }
            state = m_references.load(std::memory_order_acquire);
        }
        com_ptr<IWeakReference>::copy_from(block(state)).copy_to(reference);
        return S_OK;
    }

    IUnknown* identity() noexcept { return static_cast<IUnknown*>(static_cast<first*>(this)); }

private:
    static weak_reference* block(std::uintptr_t state) noexcept {
        return reinterpret_cast<weak_reference*>(state & ~std::uintptr_t{1});
    }

    template <typename J, typename... Rest>
    IInspectable* first_inspectable() noexcept {
        if constexpr (std::is_base_of_v<IInspectable, J>) {
            return static_cast<IInspectable*>(static_cast<J*>(this));
        } else {
            return first_inspectable<Rest...>();
        }
    }

    template <typename... J>
    void* find_listed(REFIID riid) noexcept {
        void* found = nullptr;
        (void)((try_listed<J>(riid, found)) || ...);
        return found;
    }
    template <typename J>
    bool try_listed(REFIID riid, void*& found) noexcept {
        if constexpr (is_interface<J>) {
            if (riid == iid_of<J>()) {
                found = static_cast<J*>(this);
                return true;
            }
        }
        return false;
    }

    HRESULT query_marshaler(void** object) noexcept {
        IUnknown* marshaler = m_marshaler.load(std::memory_order_acquire);
        if (!marshaler) {
            com_ptr<IUnknown> created;
            const HRESULT hr = CoCreateFreeThreadedMarshaler(identity(), created.put());
            if (FAILED(hr)) return hr;
            IUnknown* expected = nullptr;
            if (m_marshaler.compare_exchange_strong(expected, created.get(), std::memory_order_acq_rel)) {
                marshaler = created.detach();
            } else {
                marshaler = expected;
            }
        }
        return marshaler->QueryInterface(iid_of<IMarshal>(), object);
    }

    // Either the strong count shifted left by one, or the address of the weak reference block
    // with the low bit set.
    std::atomic<std::uintptr_t> m_references{2};
    std::atomic<IUnknown*> m_marshaler{nullptr};
    [[no_unique_address]] std::conditional_t<weak, weak_source<unknown_impl>, no_weak_source> m_weak_source;
};

// IInspectable on top, for lists that hold a WinRT interface. D names its class in
// `static constexpr std::u16string_view class_name`.
template <typename D, typename... I>
class inspectable_impl : public unknown_impl<D, I...> {
public:
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) noexcept override {
        if (!count || !iids) return E_POINTER;
        *count = 0;
        *iids = nullptr;
        constexpr ULONG listed = ((std::is_base_of_v<IInspectable, I> ? 1u : 0u) + ...);
        auto* array = static_cast<IID*>(CoTaskMemAlloc(sizeof(IID) * listed));
        if (!array) return E_OUTOFMEMORY;
        ULONG at = 0;
        ((std::is_base_of_v<IInspectable, I> ? void(array[at++] = listed_iid<I>()) : void()), ...);
        *count = listed;
        *iids = array;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* className) noexcept override {
        if (!className) return E_POINTER;
        const std::u16string_view name = D::class_name;
        return WindowsCreateString(as_wcstr(name), static_cast<UINT32>(name.size()), className);
    }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* trustLevel) noexcept override {
        if (!trustLevel) return E_POINTER;
        *trustLevel = BaseTrust;
        return S_OK;
    }

private:
    template <typename J>
    static constexpr IID listed_iid() noexcept {
        if constexpr (detail::is_interface<J>) {
            return iid_of<J>();
        } else {
            return IID{};
        }
    }
};

}  // namespace detail

// Counts an object that is not written with implements (a container of parts) in its
// module's live objects.
using module_counted = detail::object_counted;

template <typename D, typename... I>
using implements =
    std::conditional_t<detail::any_inspectable<I...>, detail::inspectable_impl<D, I...>, detail::unknown_impl<D, I...>>;

// Creates an object with one reference, which the caller owns. Lack of memory throws.
template <typename D, typename... Args>
com_ptr<D> make_self(Args&&... args) {
    return com_ptr<D>::attach(new D(std::forward<Args>(args)...));
}

// The interface I of an object, with one more reference.
template <typename I, typename D>
com_ptr<I> as_interface(const com_ptr<D>& object) noexcept {
    return com_ptr<I>::copy_from(static_cast<I*>(object.get()));
}
// The interface I of an object that the caller gives up: its reference moves, no count changes.
template <typename I, typename D>
com_ptr<I> as_interface(com_ptr<D>&& object) noexcept {
    return com_ptr<I>::attach(static_cast<I*>(object.detach()));
}

}  // namespace comkit
