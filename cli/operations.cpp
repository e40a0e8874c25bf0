#include "operations.h"

#include <charconv>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "catalogue/command_line_words.h"
#include "suggestion.h"
#include "text.h"

namespace sysprops_cli {
namespace {

using ABI::Windows::Foundation::IAsyncOperation;
using statics = sdk::ISystemPropertiesHelperNativeStatics;

constexpr auto& event_names = catalogue::event_words;
constexpr auto& action_names = catalogue::action_words;

std::int32_t parse_number(std::string_view text, std::span<const std::string_view> names, std::string_view what) {
    std::string_view digits = text;
    const bool hex = digits.rfind("0x", 0) == 0;
    if (hex) digits.remove_prefix(2);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, hex ? 16 : 10);
    const bool whole = !digits.empty() && error == std::errc{} && end == digits.data() + digits.size();
    if (whole && hex && number >= 0 && number <= 0xFFFFFFFF) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));  // 0xFFFFFFFF is -1
    }
    if (!whole || hex || number < INT32_MIN || number > INT32_MAX) {
        throw usage_error{std::string(what) + " must be " + listed(names) + ", or a 32-bit number, not '" +
                          std::string(text) + "'" + did_you_mean(text, names)};
    }
    return static_cast<std::int32_t>(number);
}

std::int32_t parse_named(std::string_view text, std::span<const std::string_view> names, std::string_view what) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == names[i]) return static_cast<std::int32_t>(i);
    }
    return parse_number(text, names, what);
}

// How a command-line word becomes a parameter of a statics member, chosen by the parameter's type.
template <typename Parameter>
struct argument;

template <>
struct argument<HSTRING> {
    using held = comkit::hstring;
    static held read(const std::string& text) { return comkit::hstring(to_utf16(text)); }
    static HSTRING pass(const held& text) noexcept { return text.get(); }
};

template <>
struct argument<boolean> {
    using held = boolean;
    static held read(const std::string& text) {
        if (text == "true" || text == "1" || text == "yes") return 1;
        if (text == "false" || text == "0" || text == "no") return 0;
        static constexpr std::string_view flags[] = {"true", "false", "1", "0", "yes", "no"};
        throw usage_error{"LAUNCHED must be " + listed(flags) + ", not '" + text + "'" + did_you_mean(text, flags)};
    }
    static boolean pass(held flag) noexcept { return flag; }
};

template <>
struct argument<sdk::PackageCatalogEventNative> {
    using held = sdk::PackageCatalogEventNative;
    static held read(const std::string& text) { return static_cast<held>(parse_named(text, event_names, "EVENT")); }
    static held pass(held event) noexcept { return event; }
};

template <>
struct argument<sdk::PackageCatalogEventActionNative> {
    using held = sdk::PackageCatalogEventActionNative;
    static held read(const std::string& text) { return static_cast<held>(parse_named(text, action_names, "ACTION")); }
    static held pass(held action) noexcept { return action; }
};

template <typename Tuple, typename Indices>
struct leading;
template <typename Tuple, std::size_t... I>
struct leading<Tuple, std::index_sequence<I...>> {
    using type = std::tuple<std::tuple_element_t<I, Tuple>...>;
};

// A statics member's parameters; the last one is its result slot.
template <typename Member>
struct member_of;
template <typename... Params>
struct member_of<HRESULT (STDMETHODCALLTYPE statics::*)(Params...)> {
    using all = std::tuple<Params...>;
    static constexpr std::size_t arity = sizeof...(Params) - 1;
    using inputs = typename leading<all, std::make_index_sequence<arity>>::type;
    using slot = std::tuple_element_t<arity, all>;
};

template <typename Pointer>
struct operation_of;
template <typename T>
struct operation_of<IAsyncOperation<T>**> {
    using type = T;
};

template <typename Inputs, std::size_t... I>
auto read_all([[maybe_unused]] argument_list arguments, std::index_sequence<I...>) {
    return std::tuple<typename argument<std::tuple_element_t<I, Inputs>>::held...>{
        argument<std::tuple_element_t<I, Inputs>>::read(arguments[I])...};
}

template <auto Member, typename Held, typename Slot, std::size_t... I>
HRESULT call_member(statics* target, const Held& held, Slot slot, std::index_sequence<I...>) {
    using inputs = typename member_of<decltype(Member)>::inputs;
    return (target->*Member)(argument<std::tuple_element_t<I, inputs>>::pass(std::get<I>(held))..., slot);
}

template <typename T>
value to_value(typename IAsyncOperation<T>::abi_type result) {
    if constexpr (std::is_same_v<T, bool>) {
        return result != 0;
    } else if constexpr (std::is_same_v<T, HSTRING>) {
        const auto text = comkit::hstring::attach(result);
        return std::u16string(text.view());
    } else if constexpr (std::is_same_v<T, sdk::GetSubscriptionsResponseEx>) {
        comkit::com_ptr<sdk::IGetSubscriptionsResponseEx>::attach(result);
        return no_result{};
    } else if constexpr (std::is_same_v<T, UINT32>) {
        return result;
    } else {
        return static_cast<std::int32_t>(result);
    }
}

template <auto Blocking>
void check(argument_list arguments) {
    using member = member_of<decltype(Blocking)>;
    read_all<typename member::inputs>(arguments, std::make_index_sequence<member::arity>{});
}

// One call, blocking or through the twin, whose finished operation then gives its results.
template <auto Blocking, auto Twin>
outcome<value> run(const component& target, argument_list arguments) {
    using member = member_of<decltype(Blocking)>;
    using T = typename operation_of<typename member_of<decltype(Twin)>::slot>::type;
    using abi_type = typename IAsyncOperation<T>::abi_type;
    static_assert(std::is_same_v<typename member::slot, abi_type*>, "the twin must deliver what the member does");
    static_assert(std::is_same_v<typename member::inputs, typename member_of<decltype(Twin)>::inputs>,
                  "the twin must take what the member takes");
    constexpr auto each = std::make_index_sequence<member::arity>{};

    const auto held = read_all<typename member::inputs>(arguments, each);
    abi_type result{};
    HRESULT hr = S_OK;
    if (target.use_twins) {
        comkit::com_ptr<IAsyncOperation<T>> operation;
        hr = call_member<Twin>(target.statics(), held, operation.put(), each);
        if (SUCCEEDED(hr)) hr = operation->GetResults(&result);
    } else {
        hr = call_member<Blocking>(target.statics(), held, &result, each);
    }
    if (FAILED(hr)) return last_failure(hr);
    return to_value<T>(result);
}

template <auto Blocking, auto Twin>
consteval operation row(std::string_view command, std::span<const std::string_view> parameters,
                        std::string_view summary, std::string_view details, std::string_view label,
                        std::string (*describe)(const value&, argument_list)) {
    if (parameters.size() != member_of<decltype(Blocking)>::arity) throw "a row names every parameter of its member";
    return {command, parameters, summary, details, label, &check<Blocking>, &run<Blocking, Twin>, describe};
}

// How the results read.

std::string plain(const value& result, argument_list) {
    struct visitor {
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
        std::string operator()(std::int32_t number) const { return std::to_string(number); }
        std::string operator()(std::uint32_t number) const { return std::to_string(number); }
        std::string operator()(const std::u16string& text) const { return to_utf8(text); }
        std::string operator()(no_result) const { return "none"; }
    };
    return std::visit(visitor{}, result);
}

std::string named(std::int32_t number, std::span<const std::string_view> names, std::int32_t first = 0) {
    const std::int64_t at = std::int64_t{number} - first;
    if (at < 0 || at >= static_cast<std::int64_t>(names.size()) || names[static_cast<std::size_t>(at)].empty()) {
        return std::to_string(number);
    }
    return std::to_string(number) + " (" + std::string(names[static_cast<std::size_t>(at)]) + ")";
}

std::string lockdown(const value& result, argument_list) {
    constexpr std::string_view names[] = {"Disabled", "Enabled", "Unknown", "Pending"};
    return named(std::get<std::int32_t>(result), names);
}

std::string registration(const value& result, argument_list) {
    constexpr std::string_view names[] = {"NotRegistered", "Registering", "Registered", "Deregistered"};
    const auto number = std::get<std::int32_t>(result);
    return number == sdk::RegistrationStateNative_Unknown ? "99 (Unknown)" : named(number, names);
}

std::string starting_point(const value& result, argument_list) {
    constexpr std::string_view names[] = {"Unknown", "Setup", "Desktop", "Application"};
    return named(std::get<std::int32_t>(result), names);
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string key_set(const value& result, argument_list a) {
    return std::get<bool>(result) ? "key " + quoted(a[0]) + " is set"
                                  : "the service did not set key " + quoted(a[0]) + " (it answered false)";
}

std::string launched(const value& result, argument_list) {
    return std::get<bool>(result) ? "launched" : "not launched (the service answered false)";
}

std::string launched_with(const value& result, argument_list a) {
    return std::get<bool>(result) ? "launched with parameter " + quoted(a[0])
                                  : "not launched with parameter " + quoted(a[0]) + " (the service answered false)";
}

std::string launched_flag(const value& result, argument_list a) {
    const std::string flag = argument<boolean>::read(a[0]) ? "true" : "false";
    switch (std::get<std::int32_t>(result)) {
        case 1: return "launched flag changed to " + flag;
        case 0: return "launched flag unchanged: it was already " + flag;
        default: return "launched flag set to " + flag + " (the service answered " + plain(result, a) + ")";
    }
}

std::string event_sent(const value&, argument_list a) {
    const auto event = argument<sdk::PackageCatalogEventNative>::read(a[0]);
    const auto action = argument<sdk::PackageCatalogEventActionNative>::read(a[1]);
    return "sent: event " + named(event, event_names) + " with action " + named(action, action_names) +
           " for package " + quoted(a[2]);
}

std::string subscriptions(const value&, argument_list) { return "none (the service's answer carries no object)"; }

// One row per operation of the command catalogue, written by the build.
constexpr operation table[] = {
#include "catalogue/command_line_rows.inc"
};

}  // namespace

std::span<const operation> all_operations() noexcept { return table; }

const operation* find_operation(std::string_view command) noexcept {
    for (const auto& entry : table) {
        if (entry.command == command) return &entry;
    }
    return nullptr;
}

}  // namespace sysprops_cli
