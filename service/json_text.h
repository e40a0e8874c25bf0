// The service's JSON: rapidjson over UTF-16 text, as it travels. Strings are copied unit by
// unit, so unpaired surrogates pass through; NUL and control characters are escaped on output.
#pragma once

// A client's text must never stop the service: a failed internal check of the library is no
// reason to abort, and every read below tests the kind of a value before it takes it.
#define RAPIDJSON_ASSERT(condition) ((void)0)
#define RAPIDJSON_HAS_STDSTRING 0

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>
#include <string>
#include <string_view>

namespace sysprops::json {

using encoding = rapidjson::UTF16<char16_t>;
using document = rapidjson::GenericDocument<encoding>;
using value = rapidjson::GenericValue<encoding>;
using buffer = rapidjson::GenericStringBuffer<encoding>;
using writer = rapidjson::Writer<buffer, encoding, encoding>;
using pretty_writer = rapidjson::PrettyWriter<buffer, encoding, encoding>;

// The whole text must be one JSON value; trailing text (even after a NUL) makes it no JSON.
std::optional<document> parse(std::u16string_view text);

// GetSize counts bytes, not units.
inline std::u16string_view text_of(const buffer& b) { return {b.GetString(), b.GetSize() / sizeof(char16_t)}; }

inline std::u16string_view string_of(const value& v) { return {v.GetString(), v.GetStringLength()}; }

inline void write_string(writer& w, std::u16string_view s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}
inline void write_key(writer& w, std::u16string_view s) {
    w.Key(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

// The member `name` of an object when it has the kind that `is` tests.
template <typename Test>
const value* member(const value& object, std::u16string_view name, Test is) {
    if (!object.IsObject()) return nullptr;
    const auto found = object.FindMember(value(rapidjson::StringRef(name.data(), name.size())));
    if (found == object.MemberEnd() || !is(found->value)) return nullptr;
    return &found->value;
}

inline bool is_string(const value& v) { return v.IsString(); }
inline bool is_bool(const value& v) { return v.IsBool(); }
inline bool is_number(const value& v) { return v.IsNumber(); }
inline bool is_object(const value& v) { return v.IsObject(); }
inline bool is_array(const value& v) { return v.IsArray(); }

}  // namespace sysprops::json
