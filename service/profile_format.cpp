#include "profile_format.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "catalogue/profile_keys.h"
#include "json_text.h"
#include "wtf8.h"

namespace sysprops {
namespace {

using kind = json::value::kind;

std::string quoted(std::u16string_view name) { return "\"" + to_file_text(name) + "\""; }

// The words fit messages such as: "sleepState" is a string, not a number.
const char* kind_name(kind type) {
    switch (type) {
        case kind::null: return "null";
        case kind::boolean: return "true or false";
        case kind::number: return "a number";
        case kind::string: return "a string";
        case kind::array: return "an array";
        case kind::object: return "an object";
    }
    return "a value";
}

// Turns offsets into the line numbers that errors name.
class source {
public:
    explicit source(std::u16string_view text) : m_text(text) {}

    std::string line_of(const json::value& at) const {
        const auto end = m_text.begin() + static_cast<std::ptrdiff_t>(std::min(at.begin, m_text.size()));
        return "line " + std::to_string(1 + std::count(m_text.begin(), end, u'\n'));
    }
    [[noreturn]] void fail(const json::value& at, const std::string& what) const {
        throw profile_error(line_of(at) + ": " + what);
    }
    std::u16string text_of(const json::value& v) const {
        return std::u16string(m_text.substr(v.begin, v.end - v.begin));
    }

private:
    std::u16string_view m_text;
};

// One member that the service reads: its name, its JSON kind, and how it moves between the
// text and the state.
template <typename State>
struct known_key {
    std::u16string_view name;
    // read_object() compares this first, so read may use the value's field of that kind without
    // asking.
    kind type;
    // Checked once all members are read; a key that is not required leaves its field as it was.
    bool required;
    // `where` names the member in messages.
    void (*read)(const source&, const std::string& where, const json::value&, State&);
    void (*write)(json::writer&, const State&);
};

// The result points into the table itself, and callers subtract the table's start from it to get
// the index of the key.
template <typename State>
const known_key<State>* find_key(std::span<const known_key<State>> keys, std::u16string_view name) {
    const auto found = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.name == name; });
    return found == keys.end() ? nullptr : &*found;
}

// Reads the members of one object into `state` and returns its layout. `context` names the
// object in messages ("" for the profile itself).
template <typename State>
profile_layout read_object(const source& src, const std::string& context, const json::value& object,
                           std::span<const known_key<State>> keys, State& state, std::vector<std::string>* notes) {
    profile_layout layout;
    std::vector<const json::value*> seen(keys.size(), nullptr);
    for (std::size_t i = 0; i < object.names.size(); ++i) {
        const std::u16string& name = object.names[i];
        const json::value& member = object.members[i];
        const std::string where = context.empty() ? quoted(name) : context + ": " + quoted(name);
        const known_key<State>* key = find_key(keys, name);
        if (!key) {
            layout.members.push_back({name, src.text_of(member)});
            if (notes && !name.starts_with(u'_')) {
                notes->push_back(src.line_of(member) + ": " + where +
                                 " is no key that the service reads; it is kept as it is");
            }
            continue;
        }
        const auto index = static_cast<std::size_t>(key - keys.data());
        if (seen[index]) {
            src.fail(member, where + " appears a second time (first on " + src.line_of(*seen[index]) + ")");
        }
        seen[index] = &member;
        if (member.type != key->type) {
            src.fail(member, where + " is " + kind_name(member.type) + ", not " + kind_name(key->type));
        }
        key->read(src, where, member, state);
        layout.members.push_back({name, {}});
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (seen[i] || !keys[i].required) continue;
        const std::string missing = quoted(keys[i].name) + " (" + kind_name(keys[i].type) + ")";
        if (context.empty()) throw profile_error("no " + missing + " in the profile");
        src.fail(object, context + " has no " + missing);
    }
    return layout;
}

template <typename State>
void write_object(json::writer& w, std::span<const known_key<State>> keys, const State& state,
                  const profile_layout& layout) {
    w.begin_object();
    std::vector<bool> written(keys.size(), false);
    for (const auto& member : layout.members) {
        if (!member.kept_text.empty()) {
            w.key(member.name).raw(member.kept_text);
            continue;
        }
        const known_key<State>* key = find_key(keys, member.name);
        // A name that the table lacks, or that the layout lists a second time, is dropped, so each
        // known key is written once.
        if (!key || written[static_cast<std::size_t>(key - keys.data())]) continue;
        written[static_cast<std::size_t>(key - keys.data())] = true;
        key->write(w.key(key->name), state);
    }
    // Known keys that the layout lacks follow in table order. A state with an empty layout is thus
    // written whole in that order, and a list left out of the file appears as an empty array if
    // nothing was added to it.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!written[i]) keys[i].write(w.key(keys[i].name), state);
    }
    w.end_object();
}

// Members read and written through a pointer to the state's field, so that each table row is
// one line.
template <auto field>
void read_number(const source&, const std::string&, const json::value& v, auto& s) {
    s.*field = v.number;
}
template <auto field>
void read_boolean(const source&, const std::string&, const json::value& v, auto& s) {
    s.*field = v.boolean;
}
template <auto field>
void read_string(const source&, const std::string&, const json::value& v, auto& s) {
    s.*field = v.string;
}
template <auto field>
void write_number(json::writer& w, const auto& s) {
    w.number(s.*field);
}
template <auto field>
void write_boolean(json::writer& w, const auto& s) {
    w.boolean(s.*field);
}
template <auto field>
void write_string(json::writer& w, const auto& s) {
    w.string(s.*field);
}

// Items are appended, which relies on the list starting empty and on read_object() refusing a
// second member of the same name. The field is a template argument, so each instance is a plain
// function whose address fits the table.
template <std::vector<std::u16string> device_state::*field>
void read_strings(const source& src, const std::string& where, const json::value& list, device_state& s) {
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        const json::value& item = list.items[i];
        if (item.type != kind::string) {
            src.fail(item, where + " item " + std::to_string(i + 1) + " is " + kind_name(item.type) + ", not a string");
        }
        (s.*field).push_back(item.string);
    }
}
template <std::vector<std::u16string> device_state::*field>
void write_strings(json::writer& w, const device_state& s) {
    w.begin_array();
    for (const auto& item : s.*field) w.string(item);
    w.end_array();
}

constexpr known_key<catalog_event> event_keys[] = {
    {u"catalogEvent", kind::number, true, read_number<&catalog_event::event>, write_number<&catalog_event::event>},
    {u"catalogAction", kind::number, true, read_number<&catalog_event::action>, write_number<&catalog_event::action>},
    {u"packageFamilyName", kind::string, true, read_string<&catalog_event::package_family_name>,
     write_string<&catalog_event::package_family_name>},
    {u"path", kind::string, true, read_string<&catalog_event::path>, write_string<&catalog_event::path>},
    {u"arguments", kind::string, true, read_string<&catalog_event::arguments>, write_string<&catalog_event::arguments>},
};

void read_events(const source& src, const std::string& where, const json::value& list, device_state& s) {
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        const json::value& item = list.items[i];
        const std::string context = where + " item " + std::to_string(i + 1);
        if (item.type != kind::object) src.fail(item, context + " is " + kind_name(item.type) + ", not an object");
        catalog_event event;
        // Each event keeps a layout of its own. The null in place of notes means that its unknown
        // members are kept but not reported.
        event.layout = read_object<catalog_event>(src, context, item, event_keys, event, nullptr);
        s.catalog_events.push_back(std::move(event));
    }
}
void write_events(json::writer& w, const device_state& s) {
    w.begin_array();
    for (const auto& event : s.catalog_events) write_object<catalog_event>(w, event_keys, event, event.layout);
    w.end_array();
}

// In the order of a new profile. The lists may be left out; they start empty.
constexpr known_key<device_state> profile_keys[] = {
    {u"sMode", kind::number, true, read_number<&device_state::lockdown_mode>,
     write_number<&device_state::lockdown_mode>},
    {u"registrationState", kind::number, true, read_number<&device_state::registration_state>,
     write_number<&device_state::registration_state>},
    {u"startingPoint", kind::number, true, read_number<&device_state::starting_point>,
     write_number<&device_state::starting_point>},
    {u"sleepState", kind::number, true, read_number<&device_state::sleep_state>,
     write_number<&device_state::sleep_state>},
    {u"version", kind::string, true, read_string<&device_state::version>, write_string<&device_state::version>},
    {u"hasBeenInSMode", kind::boolean, true, read_boolean<&device_state::has_been_in_s_mode>,
     write_boolean<&device_state::has_been_in_s_mode>},
    {u"copied", kind::boolean, true, read_boolean<&device_state::copied>, write_boolean<&device_state::copied>},
    {u"launched", kind::boolean, true, read_boolean<&device_state::launched>, write_boolean<&device_state::launched>},
    {u"installedPackages", kind::array, false, read_strings<&device_state::installed_packages>,
     write_strings<&device_state::installed_packages>},
    {u"skippedKeys", kind::array, false, read_strings<&device_state::skipped_keys>,
     write_strings<&device_state::skipped_keys>},
    {u"setKeys", kind::array, false, read_strings<&device_state::set_keys>, write_strings<&device_state::set_keys>},
    {u"launchParameters", kind::array, false, read_strings<&device_state::launch_parameters>,
     write_strings<&device_state::launch_parameters>},
    {u"catalogEvents", kind::array, false, read_events, write_events},
};

constexpr kind kind_of(catalogue::profile_type type) {
    switch (type) {
        case catalogue::profile_type::number: return kind::number;
        case catalogue::profile_type::string: return kind::string;
        case catalogue::profile_type::boolean: return kind::boolean;
        case catalogue::profile_type::array: return kind::array;
    }
    return kind::null;
}

// The keys read here are those that the documents describe, with their kinds, in their order.
constexpr bool keys_match_catalogue() {
    if (std::size(profile_keys) != std::size(catalogue::profile_keys)) return false;
    for (std::size_t i = 0; i < std::size(profile_keys); ++i) {
        const auto& described = catalogue::profile_keys[i];
        const auto& read = profile_keys[i];
        if (read.name != described.name || read.type != kind_of(described.type) ||
            read.required != described.required) {
            return false;
        }
    }
    return true;
}
static_assert(keys_match_catalogue(), "the profile's keys must be the command catalogue's");

}  // namespace

std::u16string decode_profile(std::string_view bytes) {
    std::size_t bad_at = 0;
    std::optional<std::u16string> text = from_file_text(bytes, bad_at);
    if (text) return std::move(*text);
    const std::string_view before = bytes.substr(0, bad_at);
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(bytes[bad_at])));
    throw profile_error("line " + std::to_string(1 + std::count(before.begin(), before.end(), '\n')) + ", byte " +
                        std::to_string(bad_at - line_start + 1) + ": " + byte +
                        " starts no UTF-8 character; the profile must be UTF-8 text");
}

device_state parse_profile(std::u16string_view text, std::vector<std::string>* notes) {
    const source src(text);
    json::parse_error error;
    const std::optional<json::value> doc = json::parse(text, &error);
    if (!doc) {
        // fail() takes a value but uses only where it begins, so an empty one carries the parser's
        // offset.
        json::value at;
        at.begin = error.offset;
        src.fail(at, "not JSON: " + error.reason);
    }
    if (!doc->is_object()) src.fail(*doc, "the profile is " + std::string(kind_name(doc->type)) + ", not an object");
    device_state state;
    // The empty context makes messages name the members alone; the layout goes into the state so
    // that format_profile() can follow it.
    state.layout = read_object<device_state>(src, "", *doc, profile_keys, state, notes);
    return state;
}

// Pretty, so that a saved profile stays readable and diffable.
std::u16string format_profile(const device_state& state) {
    json::writer w(true);
    // Catalog events bring their own layouts through write_events(); the one passed here covers
    // the top level only.
    write_object<device_state>(w, profile_keys, state, state.layout);
    std::u16string result = std::move(w).take();
    result += u'\n';
    return result;
}

}  // namespace sysprops
