#include "profile_format.h"

#include "json_text.h"
#include "wtf8.h"

namespace sysprops {
namespace {

[[noreturn]] void wrong(std::u16string_view name, const char* kind) {
    throw profile_error("member \"" + to_file_text(name) + "\" is missing or is not " + kind);
}

using kind = json::value::kind;

const json::value& required(const json::value& object, std::u16string_view name, kind wanted, const char* what) {
    const json::value* found = object.member(name, wanted);
    if (!found) wrong(name, what);
    return *found;
}

double number(const json::value& o, std::u16string_view name) {
    return required(o, name, kind::number, "a number").number;
}
bool boolean(const json::value& o, std::u16string_view name) {
    return required(o, name, kind::boolean, "true or false").boolean;
}
std::u16string string(const json::value& o, std::u16string_view name) {
    return required(o, name, kind::string, "a string").string;
}

// Lists may be left out; they start empty.
std::vector<std::u16string> strings(const json::value& o, std::u16string_view name) {
    std::vector<std::u16string> out;
    if (!o.has_member(name)) return out;
    for (const auto& item : required(o, name, kind::array, "an array").items) {
        if (item.type != kind::string) wrong(name, "an array of strings");
        out.push_back(item.string);
    }
    return out;
}

std::vector<catalog_event> events(const json::value& o, std::u16string_view name) {
    std::vector<catalog_event> out;
    if (!o.has_member(name)) return out;
    for (const auto& item : required(o, name, kind::array, "an array").items) {
        if (!item.is_object()) wrong(name, "an array of objects");
        out.push_back({number(item, u"catalogEvent"), number(item, u"catalogAction"),
                       string(item, u"packageFamilyName"), string(item, u"path"), string(item, u"arguments")});
    }
    return out;
}

void write_strings(json::writer& w, const std::vector<std::u16string>& list) {
    w.begin_array();
    for (const auto& s : list) w.string(s);
    w.end_array();
}

}  // namespace

device_state parse_profile(std::u16string_view text) {
    const std::optional<json::value> doc = json::parse(text);
    if (!doc) throw profile_error("not JSON text");
    if (!doc->is_object()) throw profile_error("not a JSON object");
    const json::value& o = *doc;
    device_state s;
    s.lockdown_mode = number(o, u"sMode");
    s.registration_state = number(o, u"registrationState");
    s.starting_point = number(o, u"startingPoint");
    s.sleep_state = number(o, u"sleepState");
    s.version = string(o, u"version");
    s.has_been_in_s_mode = boolean(o, u"hasBeenInSMode");
    s.copied = boolean(o, u"copied");
    s.launched = boolean(o, u"launched");
    s.installed_packages = strings(o, u"installedPackages");
    s.skipped_keys = strings(o, u"skippedKeys");
    s.set_keys = strings(o, u"setKeys");
    s.launch_parameters = strings(o, u"launchParameters");
    s.catalog_events = events(o, u"catalogEvents");
    return s;
}

// Pretty, so that a saved profile stays readable and diffable.
std::u16string format_profile(const device_state& s) {
    json::writer w(true);
    w.begin_object();
    w.key(u"sMode").number(s.lockdown_mode);
    w.key(u"registrationState").number(s.registration_state);
    w.key(u"startingPoint").number(s.starting_point);
    w.key(u"sleepState").number(s.sleep_state);
    w.key(u"version").string(s.version);
    w.key(u"hasBeenInSMode").boolean(s.has_been_in_s_mode);
    w.key(u"copied").boolean(s.copied);
    w.key(u"launched").boolean(s.launched);
    w.key(u"installedPackages");
    write_strings(w, s.installed_packages);
    w.key(u"skippedKeys");
    write_strings(w, s.skipped_keys);
    w.key(u"setKeys");
    write_strings(w, s.set_keys);
    w.key(u"launchParameters");
    write_strings(w, s.launch_parameters);
    w.key(u"catalogEvents").begin_array();
    for (const auto& e : s.catalog_events) {
        w.begin_object()
            .key(u"catalogEvent").number(e.event)
            .key(u"catalogAction").number(e.action)
            .key(u"packageFamilyName").string(e.package_family_name)
            .key(u"path").string(e.path)
            .key(u"arguments").string(e.arguments)
            .end_object();
    }
    w.end_array().end_object();
    std::u16string result = std::move(w).take();
    result += u'\n';
    return result;
}

}  // namespace sysprops
