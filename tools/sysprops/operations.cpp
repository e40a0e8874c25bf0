#include "operations.h"

#include <charconv>
#include <cstdlib>

#include "text.h"

namespace sysprops_cli {
namespace {

using ABI::Windows::Foundation::IAsyncOperation;
using args = std::vector<std::string>;

template <typename T>
value to_value(typename IAsyncOperation<T>::abi_type result) {
    if constexpr (std::is_same_v<T, bool>) {
        return result != 0;
    } else if constexpr (std::is_same_v<T, HSTRING>) {
        // attach takes ownership, so the string is freed on leaving; the text is copied out first.
        const auto text = comkit::hstring::attach(result);
        return std::u16string(text.view());
    } else if constexpr (std::is_same_v<T, sdk::GetSubscriptionsResponseEx>) {
        // The temporary takes over the object's reference and gives it up at once.
        comkit::com_ptr<sdk::IGetSubscriptionsResponseEx>::attach(result);
        return no_result{};
    } else if constexpr (std::is_same_v<T, UINT32>) {
        // Kept unsigned so that a number above 2147483647 does not come out negative.
        return result;
    } else {
        return static_cast<std::int32_t>(result);
    }
}

// One call, blocking or through the twin, whose finished operation then gives its results.
template <typename T, typename Blocking, typename Twin>
outcome<value> invoke(const component& target, Blocking&& blocking, Twin&& twin) {
    typename IAsyncOperation<T>::abi_type result{};
    HRESULT hr = S_OK;
    if (target.use_twins) {
        comkit::com_ptr<IAsyncOperation<T>> operation;
        hr = twin(target.statics(), operation.put());
        if (SUCCEEDED(hr)) hr = operation->GetResults(&result);
    } else {
        hr = blocking(target.statics(), &result);
    }
    if (FAILED(hr)) return last_failure(hr);
    return to_value<T>(result);
}

std::int32_t parse_number(std::string_view text, std::string_view what) {
    const bool hex = text.rfind("0x", 0) == 0;
    if (hex) text.remove_prefix(2);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, hex ? 16 : 10);
    if (hex && error == std::errc{} && number <= 0xFFFFFFFF) number = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number < INT32_MIN ||
        number > INT32_MAX) {
        throw usage_error{std::string(what) + " must be a name or a 32-bit number, not '" + std::string(text) + "'"};
    }
    return static_cast<std::int32_t>(number);
}

// Names match exactly, capitals included. Other words are tried as a number with no bound from the
// list, so 7 is accepted as an EVENT although there are six names.
std::int32_t parse_named(std::string_view text, std::span<const std::string_view> names, std::string_view what) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == names[i]) return static_cast<std::int32_t>(i);
    }
    return parse_number(text, what);
}

bool parse_flag(std::string_view text) {
    if (text == "true" || text == "1" || text == "yes") return true;
    if (text == "false" || text == "0" || text == "no") return false;
    throw usage_error{"LAUNCHED must be true or false, not '" + std::string(text) + "'"};
}

// A name's position is the number it stands for: "updated" is 3, and so is "notify". parse_named
// and named both count on this, so the order must match the enumerations.
constexpr std::string_view event_names[] = {"installing", "installed", "updating", "updated", "uninstalling", "uninstalled"};
constexpr std::string_view action_names[] = {"none", "launch", "register", "notify"};

std::string with_name(std::int32_t number, std::string_view name) {
    return std::to_string(number) + " (" + std::string(name) + ")";
}

std::string describe_lockdown(const value& result) {
    constexpr std::string_view names[] = {"Disabled", "Enabled", "Unknown", "Pending"};
    const auto number = std::get<std::int32_t>(result);
    return number >= 0 && number < 4 ? with_name(number, names[number]) : std::to_string(number);
}

std::string describe_registration(const value& result) {
    constexpr std::string_view names[] = {"NotRegistered", "Registering", "Registered", "Deregistered"};
    const auto number = std::get<std::int32_t>(result);
    if (number == 99) return with_name(number, "Unknown");
    return number >= 0 && number < 4 ? with_name(number, names[number]) : std::to_string(number);
}

std::string describe_starting_point(const value& result) {
    constexpr std::string_view names[] = {"Unknown", "Setup", "Desktop", "Application"};
    const auto number = std::get<std::int32_t>(result);
    return number >= 0 && number < 4 ? with_name(number, names[number]) : std::to_string(number);
}

using statics = sdk::ISystemPropertiesHelperNativeStatics;
template <typename T>
using operation_slot = IAsyncOperation<T>**;

const operation table[] = {
    {"get-windows-lockdown-mode", "", "the lockdown (S mode) state of the system", "Windows lockdown mode", 0,
     [](const component& c, const args&) {
         return invoke<sdk::WindowsLockdownModeNative>(
             c, [](statics* s, sdk::WindowsLockdownModeNative* r) { return s->GetWindowsLockdownMode(r); },
             [](statics* s, operation_slot<sdk::WindowsLockdownModeNative> o) { return s->GetWindowsLockdownModeAsync(o); });
     },
     describe_lockdown},
    {"get-registration-state", "", "the device's registration state", "Registration state", 0,
     [](const component& c, const args&) {
         return invoke<sdk::RegistrationStateNative>(
             c, [](statics* s, sdk::RegistrationStateNative* r) { return s->GetRegistrationState(r); },
             [](statics* s, operation_slot<sdk::RegistrationStateNative> o) { return s->GetRegistrationStateAsync(o); });
     },
     describe_registration},
    {"get-starting-point", "", "where the device starts", "Starting point", 0,
     [](const component& c, const args&) {
         return invoke<sdk::NavroStartingPointNative>(
             c, [](statics* s, sdk::NavroStartingPointNative* r) { return s->GetStartingPoint(r); },
             [](statics* s, operation_slot<sdk::NavroStartingPointNative> o) { return s->GetStartingPointAsync(o); });
     },
     describe_starting_point},
    {"get-sleep-state", "", "the sleep state", "Sleep state", 0,
     [](const component& c, const args&) {
         return invoke<UINT32>(c, [](statics* s, UINT32* r) { return s->GetSleepState(r); },
                               [](statics* s, operation_slot<UINT32> o) { return s->GetSleepStateAsync(o); });
     },
     describe_plain},
    {"get-version", "", "the service's version", "Service version", 0,
     [](const component& c, const args&) {
         return invoke<HSTRING>(c, [](statics* s, HSTRING* r) { return s->GetVersion(r); },
                                [](statics* s, operation_slot<HSTRING> o) { return s->GetVersionAsync(o); });
     },
     describe_plain},
    {"is-copied", "", "whether the system was copied", "Copied", 0,
     [](const component& c, const args&) {
         return invoke<bool>(c, [](statics* s, boolean* r) { return s->IsCopied(r); },
                             [](statics* s, operation_slot<bool> o) { return s->IsCopiedAsync(o); });
     },
     describe_plain},
    {"has-been-in-s-mode", "", "whether the system has ever been in S mode", "Has been in S mode", 0,
     [](const component& c, const args&) {
         return invoke<bool>(c, [](statics* s, boolean* r) { return s->HasBeenInSMode(r); },
                             [](statics* s, operation_slot<bool> o) { return s->HasBeenInSModeAsync(o); });
     },
     describe_plain},
    {"is-launched", "", "whether the launched flag is set", "Launched", 0,
     [](const component& c, const args&) {
         return invoke<bool>(c, [](statics* s, boolean* r) { return s->IsLaunched(r); },
                             [](statics* s, operation_slot<bool> o) { return s->IsLaunchedAsync(o); });
     },
     describe_plain},
    {"get-subscriptions", "", "sends the subscriptions command (its answer carries no object)", "Subscriptions", 0,
     [](const component& c, const args&) {
         return invoke<sdk::GetSubscriptionsResponseEx>(
             c, [](statics* s, sdk::IGetSubscriptionsResponseEx** r) { return s->GetSubscriptions(r); },
             [](statics* s, operation_slot<sdk::GetSubscriptionsResponseEx> o) { return s->GetSubscriptionsAsync(o); });
     },
     describe_plain},
    {"is-package-installed", "NAME", "whether the package family NAME is installed", "", 1,
     [](const component& c, const args& a) {
         const comkit::hstring name(to_utf16(a[0]));
         return invoke<bool>(c, [&](statics* s, boolean* r) { return s->IsPackageInstalled(name.get(), r); },
                             [&](statics* s, operation_slot<bool> o) { return s->IsPackageInstalledAsync(name.get(), o); });
     },
     describe_plain},
    {"is-key-skipped", "KEY", "whether the key KEY is to be skipped", "", 1,
     [](const component& c, const args& a) {
         const comkit::hstring key(to_utf16(a[0]));
         return invoke<bool>(c, [&](statics* s, boolean* r) { return s->IsKeySkipped(key.get(), r); },
                             [&](statics* s, operation_slot<bool> o) { return s->IsKeySkippedAsync(key.get(), o); });
     },
     describe_plain},
    {"set-key", "KEY", "sets the key KEY", "", 1,
     [](const component& c, const args& a) {
         const comkit::hstring key(to_utf16(a[0]));
         return invoke<bool>(c, [&](statics* s, boolean* r) { return s->SetKey(key.get(), r); },
                             [&](statics* s, operation_slot<bool> o) { return s->SetKeyAsync(key.get(), o); });
     },
     describe_plain},
    {"launch", "", "launches", "", 0,
     [](const component& c, const args&) {
         return invoke<bool>(c, [](statics* s, boolean* r) { return s->Launch(r); },
                             [](statics* s, operation_slot<bool> o) { return s->LaunchAsync(o); });
     },
     describe_plain},
    {"launch-using-parameter", "PARAMETER", "launches with PARAMETER", "", 1,
     [](const component& c, const args& a) {
         const comkit::hstring parameter(to_utf16(a[0]));
         return invoke<bool>(
             c, [&](statics* s, boolean* r) { return s->LaunchUsingParameter(parameter.get(), r); },
             [&](statics* s, operation_slot<bool> o) { return s->LaunchUsingParameterAsync(parameter.get(), o); });
     },
     describe_plain},
    {"set-launched", "true|false", "sets the launched flag; prints the service's answer", "", 1,
     [](const component& c, const args& a) {
         const boolean launched = parse_flag(a[0]) ? 1 : 0;
         return invoke<INT32>(c, [&](statics* s, INT32* r) { return s->SetLaunched(launched, r); },
                              [&](statics* s, operation_slot<INT32> o) { return s->SetLaunchedAsync(launched, o); });
     },
     describe_plain},
    {"send-package-catalog-event", "EVENT ACTION NAME PATH ARGS",
     "delivers a package catalog event for package family NAME (EVENT: installing, installed, updating, updated, "
     "uninstalling, uninstalled or a number; ACTION: none, launch, register, notify or a number)",
     "", 5,
     [](const component& c, const args& a) {
         const auto event = static_cast<sdk::PackageCatalogEventNative>(parse_named(a[0], event_names, "EVENT"));
         const auto action = static_cast<sdk::PackageCatalogEventActionNative>(parse_named(a[1], action_names, "ACTION"));
         const comkit::hstring name(to_utf16(a[2])), path(to_utf16(a[3])), arguments(to_utf16(a[4]));
         return invoke<INT32>(
             c,
             [&](statics* s, INT32* r) {
                 return s->SendPackageCatalogEvent(event, action, name.get(), path.get(), arguments.get(), r);
             },
             [&](statics* s, operation_slot<INT32> o) {
                 return s->SendPackageCatalogEventAsync(event, action, name.get(), path.get(), arguments.get(), o);
             });
     },
     describe_plain},
};

}  // namespace

std::span<const operation> all_operations() noexcept { return table; }

// The pointer leads into the static table and stays valid for the whole run. status and help have
// no row and give null.
const operation* find_operation(std::string_view command) noexcept {
    for (const auto& entry : table) {
        if (entry.command == command) return &entry;
    }
    return nullptr;
}

std::string describe_plain(const value& result) {
    struct visitor {
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
        std::string operator()(std::int32_t number) const { return std::to_string(number); }
        std::string operator()(std::uint32_t number) const { return std::to_string(number); }
        std::string operator()(const std::u16string& text) const { return to_utf8(text); }
        std::string operator()(no_result) const { return "(none)"; }
    };
    return std::visit(visitor{}, result);
}

}  // namespace sysprops_cli
