// What every fuzz target shares: the live counts that prove an input leaked nothing, the check
// that turns a broken invariant into a crash that libFuzzer keeps, and the two ways an input's
// bytes become UTF-16 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "comkit/com_ptr.h"
#include "comkit/hstring.h"
#include "roapi.h"

namespace fuzzing {

struct live_counts {
    std::int64_t strings = 0;
    std::int64_t platform_objects = 0;
    std::int64_t module_objects = 0;
    std::int64_t fake_rpc_objects = 0;

    // Clears the calling thread's error information first: it holds a platform object.
    static live_counts now();
    friend bool operator==(const live_counts&, const live_counts&) = default;
};

// Prints what broke and aborts, so that the input is saved as a crash.
[[noreturn]] void invariant_broken(const std::string& what);
inline void require(bool holds, const char* what) {
    if (!holds) invariant_broken(what);
}
// Aborts when the counts moved since `before`.
void require_no_leak(const live_counts& before, const char* where);

// The bytes as UTF-16 code units, two little-endian bytes each (an odd last byte is dropped):
// every unit is reachable, unpaired surrogates and NULs included.
std::u16string units_of(const std::uint8_t* data, std::size_t size);
// The bytes read as UTF-8 by the platform (ill-formed sequences become U+FFFD), so that a
// dictionary of ASCII tokens works.
std::u16string from_utf8(const std::uint8_t* data, std::size_t size);

std::string printable(std::u16string_view text);
std::string hex(HRESULT hr);

// Joins the multithreaded apartment for the life of the process, as an application does.
void join_multithreaded_apartment();

// The activation factory of a class, as the interface I; aborts when it cannot be had.
template <typename I>
comkit::com_ptr<I> factory_of(std::u16string_view class_name) {
    const comkit::hstring name(class_name);
    comkit::com_ptr<I> factory;
    require(RoGetActivationFactory(name.get(), I::iid, factory.put_void()) == S_OK, "a factory is activated");
    return factory;
}

}  // namespace fuzzing
