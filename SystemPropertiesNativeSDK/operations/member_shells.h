// The two calling forms of a statics member, each written once on the kit's shell: a blocking
// member runs its body on the calling thread, on the strings its caller lent, and writes the
// result slot only on success; a twin keeps its string arguments in a new operation, runs the
// body at once and hands the operation out. Only a failure to create the operation fails a
// twin; the body's failure stays in it.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "async_operation.h"
#include "comkit/hstring.h"
#include "comkit/implements.h"
#include "comkit/shell.h"

namespace sysprops::operations {
namespace arguments {

// A string argument of a blocking member, which the caller lends until the member returns: the
// body reads it as an hstring that gives the handle back unreleased, so that the call takes no
// reference of its own (two locked writes to a heap string's count, or a copy of a fast-pass
// reference's units). Any other argument is passed on as it came.
class lent_string {
public:
    explicit lent_string(HSTRING handle) noexcept : m_string(comkit::hstring::attach(handle)) {}
    lent_string(const lent_string&) = delete;
    lent_string& operator=(const lent_string&) = delete;
    ~lent_string() { m_string.detach(); }
    operator const comkit::hstring&() const noexcept { return m_string; }

private:
    comkit::hstring m_string;
};
inline lent_string lent(HSTRING handle) noexcept { return lent_string(handle); }
template <typename V>
V lent(V value) noexcept {
    return value;
}

// For each argument, its place among the string arguments that the operation keeps.
template <typename... Args>
constexpr std::array<std::size_t, sizeof...(Args)> string_places() {
    std::array<std::size_t, sizeof...(Args)> places{};
    [[maybe_unused]] std::size_t next = 0, at = 0;
    ((places[at++] = next, next += std::is_same_v<Args, HSTRING> ? 1 : 0), ...);
    return places;
}

inline const comkit::hstring& pass(const std::vector<comkit::hstring>& strings, std::size_t place, HSTRING) noexcept {
    return strings[place];
}
template <typename V>
V pass(const std::vector<comkit::hstring>&, std::size_t, V value) noexcept {
    return value;
}

}  // namespace arguments

template <auto Body, typename Slot, typename... Args>
HRESULT call_blocking(Slot* result, Args... args) noexcept {
    return comkit::shell(result, [&] { return Body(arguments::lent(args)...); });
}

// The operation is handed out once its body has run; running it never throws.
template <auto Body, typename T, typename... Args>
HRESULT call_twin(IAsyncOperation<T>** operation, Args... args) noexcept {
    return comkit::shell(operation, [&] {
        std::vector<comkit::hstring> strings;
        strings.reserve((std::size_t{std::is_same_v<Args, HSTRING>} + ... + 0));
        (
            [&strings](auto arg) {
                if constexpr (std::is_same_v<decltype(arg), HSTRING>)
                    strings.push_back(comkit::hstring::take_argument(arg));
            }(args),
            ...);
        const auto started = comkit::make_self<async_operation<T>>(std::move(strings));
        started->run([&]([[maybe_unused]] const std::vector<comkit::hstring>& kept) {
            [[maybe_unused]] static constexpr auto places = arguments::string_places<Args...>();
            return [&]<std::size_t... At>(std::index_sequence<At...>) {
                return Body(arguments::pass(kept, places[At], args)...);
            }
            (std::index_sequence_for<Args...>{});
        });
        return comkit::as_interface<IAsyncOperation<T>>(started);
    });
}

}  // namespace sysprops::operations
