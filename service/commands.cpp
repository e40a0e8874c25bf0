#include "commands.h"

#include <algorithm>
#include <optional>

#include "json_text.h"
#include "result_codes.h"

namespace sysprops {
namespace {

// The request lacks a member that the command needs, or has it of the wrong kind.
struct bad_request {};

using kind = json::value::kind;

// {"result":{"<name>":<value>}}
template <typename Write>
std::u16string result_with(std::u16string_view name, Write write_value) {
    json::writer w;
    w.begin_object().key(u"result").begin_object().key(name);
    write_value(w);
    w.end_object().end_object();
    return std::move(w).take();
}

std::u16string number_result(std::u16string_view name, double n) {
    return result_with(name, [n](json::writer& w) { w.number(n); });
}
std::u16string bool_result(std::u16string_view name, bool b) {
    return result_with(name, [b](json::writer& w) { w.boolean(b); });
}
std::u16string string_result(std::u16string_view name, std::u16string_view s) {
    return result_with(name, [s](json::writer& w) { w.string(s); });
}

const json::value& need(const json::value& object, std::u16string_view name, kind wanted) {
    const json::value* found = object.member(name, wanted);
    if (!found) throw bad_request{};
    return *found;
}
std::u16string need_string(const json::value& o, std::u16string_view name) { return need(o, name, kind::string).string; }

bool contains(const std::vector<std::u16string>& list, std::u16string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

command_result ok(std::u16string response) { return {result_code::success, std::move(response)}; }

command_result set_key(device_profile& profile, const json::value& request) {
    std::u16string key = need_string(request, u"keyName");
    profile.change([&](device_state& s) {
        if (contains(s.set_keys, key)) return std::pair{0, false};
        s.set_keys.push_back(std::move(key));
        return std::pair{0, true};
    });
    return ok(bool_result(u"setOperationOkay", true));
}

command_result send_package_catalog_event(device_profile& profile, const json::value& request) {
    const json::value& params = need(request, u"catalogActionParams", kind::object);
    catalog_event event{need(request, u"catalogEvent", kind::number).number,
                        need(request, u"catalogAction", kind::number).number,
                        need_string(request, u"packageFamilyName"), need_string(params, u"path"),
                        need_string(params, u"arguments"), {}};
    const std::int32_t code = profile.change([&](device_state& s) {
        if (!contains(s.installed_packages, event.package_family_name)) {
            return std::pair{result_code::package_not_installed, false};
        }
        if (std::find(s.catalog_events.begin(), s.catalog_events.end(), event) != s.catalog_events.end()) {
            return std::pair{result_code::duplicate_app_package_event, false};
        }
        s.catalog_events.push_back(std::move(event));
        return std::pair{result_code::success, true};
    });
    if (code != result_code::success) return {code, {}};
    return ok(u"{\"result\":{}}");
}

command_result set_launched(device_profile& profile, const json::value& request) {
    const bool launched = need(request, u"launched", kind::boolean).boolean;
    const bool changed = profile.change([&](device_state& s) {
        const bool differs = s.launched != launched;
        s.launched = launched;
        return std::pair{differs, differs};
    });
    return ok(changed ? u"{\"result\":1}" : u"{\"result\":0}");
}

command_result launch(device_profile& profile, const json::value& request) {
    std::optional<std::u16string> parameter;
    if (request.has_member(u"parameter")) parameter = need_string(request, u"parameter");
    profile.change([&](device_state& s) {
        bool changed = !s.launched;
        s.launched = true;
        if (parameter) {
            s.launch_parameters.push_back(std::move(*parameter));
            changed = true;
        }
        return std::pair{0, changed};
    });
    return ok(bool_result(u"launched", true));
}

command_result dispatch(device_profile& profile, std::uint32_t command_id, const json::value& request) {
    switch (command_id) {
        case wire::command_id::GetWindowsLockdownMode:
            return ok(number_result(u"sMode", profile.read([](auto& s) { return s.lockdown_mode; })));
        case wire::command_id::GetRegistrationState:
            return ok(number_result(u"registrationState", profile.read([](auto& s) { return s.registration_state; })));
        case wire::command_id::SetKey:
            return set_key(profile, request);
        case wire::command_id::HasBeenInSMode:
            return ok(bool_result(u"hasBeenInSMode", profile.read([](auto& s) { return s.has_been_in_s_mode; })));
        case wire::command_id::IsKeySkipped: {
            const std::u16string key = need_string(request, u"keyName");
            return ok(bool_result(u"skip", profile.read([&](auto& s) { return contains(s.skipped_keys, key); })));
        }
        case wire::command_id::IsPackageInstalled: {
            const std::u16string name = need_string(request, u"packageFamilyName");
            return ok(bool_result(u"installed",
                                  profile.read([&](auto& s) { return contains(s.installed_packages, name); })));
        }
        case wire::command_id::SendPackageCatalogEvent:
            return send_package_catalog_event(profile, request);
        case wire::command_id::IsCopied:
            return ok(bool_result(u"copied", profile.read([](auto& s) { return s.copied; })));
        case wire::command_id::GetStartingPoint:
            return ok(number_result(u"startingPoint", profile.read([](auto& s) { return s.starting_point; })));
        case wire::command_id::IsLaunched:
            return ok(bool_result(u"launched", profile.read([](auto& s) { return s.launched; })));
        case wire::command_id::SetLaunched:
            return set_launched(profile, request);
        case wire::command_id::Launch:
            return launch(profile, request);
        case wire::command_id::GetSubscriptions:
            return ok(u"{\"result\":{}}");
        case wire::command_id::GetSleepState:
            return ok(number_result(u"sleepState", profile.read([](auto& s) { return s.sleep_state; })));
        case wire::command_id::GetVersion:
            return ok(string_result(u"getVersion", profile.read([](auto& s) { return s.version; })));
        default:
            return {result_code::function_not_found, {}};
    }
}

bool known_command(std::uint32_t id) {
    const auto& known = wire::every_command_id;
    return std::find(std::begin(known), std::end(known), id) != std::end(known);
}

}  // namespace

bool may_change_profile(std::uint32_t command_id) {
    switch (command_id) {
        case wire::command_id::SetKey:
        case wire::command_id::SendPackageCatalogEvent:
        case wire::command_id::SetLaunched:
        case wire::command_id::Launch:
            return true;
        default:
            return false;
    }
}

command_result run_command(device_profile& profile, std::u16string_view service, std::uint32_t command_id,
                           std::u16string_view request) {
    if (service != service_name || !known_command(command_id)) return {result_code::function_not_found, {}};
    const std::optional<json::value> parsed = json::parse(request);
    if (!parsed || !parsed->is_object()) return {result_code::failed_to_parse_json, {}};
    try {
        return dispatch(profile, command_id, *parsed);
    } catch (const bad_request&) {
        return {result_code::failed_to_parse_json, {}};
    } catch (const profile_error&) {
        return {result_code::failed_to_persist_request, {}};
    }
}

}  // namespace sysprops
