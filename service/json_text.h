// The service's JSON, over UTF-16 text as it travels: a small value tree, read with rapidjson's
// tokenizer and written here. Strings keep every unit, unpaired surrogates included; output
// escapes only what JSON requires (", \ and control characters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sysprops::json {

struct value {
    enum class kind { null, boolean, number, string, array, object };
    kind type = kind::null;
    bool boolean = false;
    double number = 0;
    std::u16string string;
    std::vector<value> items;           // array
    std::vector<std::u16string> names;  // object: member names, in order
    std::vector<value> members;         // object: member values, beside their names
    std::size_t begin = 0, end = 0;     // where the value's text lies in the parsed text

    bool is_object() const { return type == kind::object; }
    // The first member of that name when it has the kind; else null.
    const value* member(std::u16string_view name, kind wanted) const;
    bool has_member(std::u16string_view name) const;
};

// Deeper nesting than this is refused: no text makes the service recurse without bound.
inline constexpr int max_depth = 64;

// Where and why a text is not JSON.
struct parse_error {
    std::size_t offset = 0;  // in UTF-16 units
    std::string reason;
};

// The whole text must be one JSON value; text after it (even after a NUL) makes it no JSON.
std::optional<value> parse(std::u16string_view text, parse_error* error = nullptr);

// Appends JSON text; pretty text puts each member and item on a line of its own.
class writer {
public:
    // Room for a small answer from the start, so that it is not grown unit by unit.
    explicit writer(bool pretty = false) : m_pretty(pretty) { m_text.reserve(64); }
    writer& begin_object();
    writer& end_object();
    writer& begin_array();
    writer& end_array();
    writer& key(std::u16string_view name);
    writer& string(std::u16string_view text);
    writer& number(double n);  // whole numbers without a fraction
    writer& boolean(bool b);
    writer& raw(std::u16string_view json);  // JSON text that the caller vouches for
    std::u16string take() && { return std::move(m_text); }

private:
    void separate();
    void close(char16_t bracket);
    void new_line(int depth);
    std::u16string m_text;
    bool m_pretty;
    int m_depth = 0;
    bool m_first = true;       // no member or item yet at this level
    bool m_after_key = false;  // a value completes the member that a key began
};

}  // namespace sysprops::json
