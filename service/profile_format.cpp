#include "profile_format.h"

#include <cmath>

#include "json_text.h"
#include "wtf8.h"

namespace sysprops {
namespace {

[[noreturn]] void wrong(std::u16string_view name, const char* kind) {
    throw profile_error("member \"" + to_file_text(name) + "\" is missing or is not " + kind);
}

const json::value& required(const json::value& object, std::u16string_view name, bool (*is)(const json::value&),
                            const char* kind) {
    const json::value* found = json::member(object, name, is);
    if (!found) wrong(name, kind);
    return *found;
}

double number(const json::value& o, std::u16string_view name) {
    return required(o, name, json::is_number, "a number").GetDouble();
}
bool boolean(const json::value& o, std::u16string_view name) {
    return required(o, name, json::is_bool, "true or false").GetBool();
}
std::u16string string(const json::value& o, std::u16string_view name) {
    return std::u16string(json::string_of(required(o, name, json::is_string, "a string")));
}

// Lists may be left out; they start empty.
std::vector<std::u16string> strings(const json::value& o, std::u16string_view name) {
    std::vector<std::u16string> out;
    if (!json::member(o, name, [](const json::value&) { return true; })) return out;
    for (const auto& item : required(o, name, json::is_array, "an array").GetArray()) {
        if (!item.IsString()) wrong(name, "an array of strings");
        out.emplace_back(json::string_of(item));
    }
    return out;
}

std::vector<catalog_event> events(const json::value& o, std::u16string_view name) {
    std::vector<catalog_event> out;
    if (!json::member(o, name, [](const json::value&) { return true; })) return out;
    for (const auto& item : required(o, name, json::is_array, "an array").GetArray()) {
        if (!item.IsObject()) wrong(name, "an array of objects");
        out.push_back({number(item, u"catalogEvent"), number(item, u"catalogAction"),
                       string(item, u"packageFamilyName"), string(item, u"path"), string(item, u"arguments")});
    }
    return out;
}

using json::pretty_writer;

void write_number(pretty_writer& w, double n) {
    // Whole numbers stay whole in the file.
    if (std::trunc(n) == n && std::fabs(n) < 9.0e15) {
        w.Int64(static_cast<std::int64_t>(n));
    } else {
        w.Double(n);
    }
}

void write_strings(pretty_writer& w, const std::vector<std::u16string>& list) {
    w.StartArray();
    for (const auto& s : list) w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
    w.EndArray();
}

void key(pretty_writer& w, std::u16string_view k) { w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size())); }
void text(pretty_writer& w, std::u16string_view s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); }

}  // namespace

device_state parse_profile(std::u16string_view text) {
    const std::optional<json::document> doc = json::parse(text);
    if (!doc) throw profile_error("not JSON text");
    if (!doc->IsObject()) throw profile_error("not a JSON object");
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

std::u16string format_profile(const device_state& s) {
    json::buffer out;
    pretty_writer w(out);
    w.SetIndent(' ', 2);
    w.StartObject();
    key(w, u"sMode"), write_number(w, s.lockdown_mode);
    key(w, u"registrationState"), write_number(w, s.registration_state);
    key(w, u"startingPoint"), write_number(w, s.starting_point);
    key(w, u"sleepState"), write_number(w, s.sleep_state);
    key(w, u"version"), text(w, s.version);
    key(w, u"hasBeenInSMode"), w.Bool(s.has_been_in_s_mode);
    key(w, u"copied"), w.Bool(s.copied);
    key(w, u"launched"), w.Bool(s.launched);
    key(w, u"installedPackages"), write_strings(w, s.installed_packages);
    key(w, u"skippedKeys"), write_strings(w, s.skipped_keys);
    key(w, u"setKeys"), write_strings(w, s.set_keys);
    key(w, u"launchParameters"), write_strings(w, s.launch_parameters);
    key(w, u"catalogEvents");
    w.StartArray();
    for (const auto& e : s.catalog_events) {
        w.StartObject();
        key(w, u"catalogEvent"), write_number(w, e.event);
        key(w, u"catalogAction"), write_number(w, e.action);
        key(w, u"packageFamilyName"), text(w, e.package_family_name);
        key(w, u"path"), text(w, e.path);
        key(w, u"arguments"), text(w, e.arguments);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    std::u16string result(json::text_of(out));
    result += u'\n';
    return result;
}

}  // namespace sysprops
