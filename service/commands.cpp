#include "commands.h"

#include <algorithm>
#include <optional>

#include "json_text.h"
#include "result_codes.h"
#include "wire/member_names.h"

namespace sysprops {
namespace {

// The request lacks a member that the command needs, or has it of the wrong kind.
struct bad_request {};

using kind = json::value::kind;
namespace member = wire::member;

// {"result":<value>}
template <typename Write>
std::u16string result_of(Write write_value) {
    json::writer w;
    w.begin_object().key(member::result);
    write_value(w);
    w.end_object();
    return std::move(w).take();
}

// {"result":{"<name>":<value>}}
template <typename Write>
std::u16string result_with(std::u16string_view name, Write write_value) {
    return result_of([&](json::writer& w) {
        w.begin_object().key(name);
        write_value(w);
        w.end_object();
    });
}

// {"result":{}}
std::u16string empty_result() {
    return result_of([](json::writer& w) { w.begin_object().end_object(); });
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
std::u16string need_string(const json::value& o, std::u16string_view name) {
    return need(o, name, kind::string).string;
}
// The string where it lies in the request, for a command that only reads it.
std::u16string_view string_in(const json::value& o, std::u16string_view name) {
    return need(o, name, kind::string).string;
}

bool contains(const std::vector<std::u16string>& list, std::u16string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

command_result ok(std::u16string response) { return {result_code::success, std::move(response)}; }

command_result set_key(device_profile& profile, const json::value& request) {
    std::u16string key = need_string(request, member::keyName);
    profile.change([&](device_state& s) {
        if (contains(s.set_keys, key)) return std::pair{0, false};
        s.set_keys.push_back(std::move(key));
        return std::pair{0, true};
    });
    return ok(bool_result(member::setOperationOkay, true));
}

command_result send_package_catalog_event(device_profile& profile, const json::value& request) {
    const json::value& params = need(request, member::catalogActionParams, kind::object);
    catalog_event event{need(request, member::catalogEvent, kind::number).number,
                        need(request, member::catalogAction, kind::number).number,
                        need_string(request, member::packageFamilyName),
                        need_string(params, member::path),
                        need_string(params, member::arguments),
                        {}};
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
    return ok(empty_result());
}

command_result set_launched(device_profile& profile, const json::value& request) {
    const bool launched = need(request, member::launched, kind::boolean).boolean;
    const bool changed = profile.change([&](device_state& s) {
        const bool differs = s.launched != launched;
        s.launched = launched;
        return std::pair{differs, differs};
    });
    return ok(result_of([changed](json::writer& w) { w.number(changed ? 1 : 0); }));
}

command_result launch(device_profile& profile, const json::value& request) {
    std::optional<std::u16string> parameter;
    if (request.has_member(member::parameter)) parameter = need_string(request, member::parameter);
    profile.change([&](device_state& s) {
        bool changed = !s.launched;
        s.launched = true;
        if (parameter) {
            s.launch_parameters.push_back(std::move(*parameter));
            changed = true;
        }
        return std::pair{0, changed};
    });
    return ok(bool_result(member::launched, true));
}

// Reads one member of the saved state.
template <auto field>
auto saved(device_profile& profile) {
    return profile.read([](const device_state& s) { return s.*field; });
}

command_result keyed_lookup(device_profile& profile, const json::value& request, std::u16string_view key_member,
                            std::vector<std::u16string> device_state::*list, std::u16string_view answer_member) {
    const std::u16string_view key = string_in(request, key_member);
    return ok(bool_result(answer_member, profile.read([&](const device_state& s) { return contains(s.*list, key); })));
}

using answer = command_result (*)(device_profile& profile, const json::value& request);

struct answered {
    std::uint32_t id;
    answer run;
};

namespace id = wire::command_id;

// The service's answer to each command of the catalogue.
// clang-format off
constexpr answered answers[] = {
    {id::GetWindowsLockdownMode, [](device_profile& p, const json::value&) {
         return ok(number_result(member::sMode, saved<&device_state::lockdown_mode>(p)));
     }},
    {id::GetRegistrationState, [](device_profile& p, const json::value&) {
         return ok(number_result(member::registrationState, saved<&device_state::registration_state>(p)));
     }},
    {id::SetKey, set_key},
    {id::HasBeenInSMode, [](device_profile& p, const json::value&) {
         return ok(bool_result(member::hasBeenInSMode, saved<&device_state::has_been_in_s_mode>(p)));
     }},
    {id::IsKeySkipped, [](device_profile& p, const json::value& r) {
         return keyed_lookup(p, r, member::keyName, &device_state::skipped_keys, member::skip);
     }},
    {id::IsPackageInstalled, [](device_profile& p, const json::value& r) {
         return keyed_lookup(p, r, member::packageFamilyName, &device_state::installed_packages, member::installed);
     }},
    {id::SendPackageCatalogEvent, send_package_catalog_event},
    {id::IsCopied, [](device_profile& p, const json::value&) {
         return ok(bool_result(member::copied, saved<&device_state::copied>(p)));
     }},
    {id::GetStartingPoint, [](device_profile& p, const json::value&) {
         return ok(number_result(member::startingPoint, saved<&device_state::starting_point>(p)));
     }},
    {id::IsLaunched, [](device_profile& p, const json::value&) {
         return ok(bool_result(member::launched, saved<&device_state::launched>(p)));
     }},
    {id::SetLaunched, set_launched},
    {id::Launch, launch},
    {id::GetSubscriptions, [](device_profile&, const json::value&) { return ok(empty_result()); }},
    {id::GetSleepState, [](device_profile& p, const json::value&) {
         return ok(number_result(member::sleepState, saved<&device_state::sleep_state>(p)));
     }},
    {id::GetVersion, [](device_profile& p, const json::value&) {
         return ok(string_result(member::getVersion, saved<&device_state::version>(p)));
     }},
};
// clang-format on

// Every command of the catalogue has its answer here, once, and nothing else has one.
constexpr bool answers_match_catalogue() {
    if (std::size(answers) != std::size(wire::commands)) return false;
    for (const answered& a : answers) {
        if (!wire::find_command(a.id)) return false;
        if (std::count_if(std::begin(answers), std::end(answers), [&](const answered& b) { return b.id == a.id; }) !=
            1) {
            return false;
        }
    }
    return true;
}
static_assert(answers_match_catalogue(), "every command of the catalogue needs one answer, and only those");

answer answer_to(std::uint32_t command_id) {
    for (const answered& a : answers) {
        if (a.id == command_id) return a.run;
    }
    return nullptr;
}

}  // namespace

bool may_change_profile(std::uint32_t command_id) {
    const wire::command* command = wire::find_command(command_id);
    return command && command->changes_profile;
}

command_result run_command(device_profile& profile, std::u16string_view service, std::uint32_t command_id,
                           std::u16string_view request) {
    const answer run = answer_to(command_id);
    if (service != service_name || !run) return {result_code::function_not_found, {}};
    const std::optional<json::value> parsed = json::parse(request);
    if (!parsed || !parsed->is_object()) return {result_code::failed_to_parse_json, {}};
    try {
        return run(profile, *parsed);
    } catch (const bad_request&) {
        return {result_code::failed_to_parse_json, {}};
    } catch (const profile_error&) {
        return {result_code::failed_to_persist_request, {}};
    }
}

}  // namespace sysprops
