// The floor of a call: what it must do at least, done with RapidJSON's UTF-16 DOM and nothing
// else: write the request text, parse the response text, read the one member. The buffers, the
// writer's stack and the parser's memory are the thread's own and kept between calls, so that a
// small call allocates nothing and threads share no memory: the floor itself scales with cores.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string_view>

namespace bench::floors {

using utf16 = rapidjson::UTF16<char16_t>;
using text_buffer = rapidjson::GenericStringBuffer<utf16>;
using writer = rapidjson::Writer<text_buffer, utf16, utf16>;
using document = rapidjson::GenericDocument<utf16, rapidjson::MemoryPoolAllocator<>, rapidjson::MemoryPoolAllocator<>>;
using value = document::ValueType;

// Writes a request with `write` into the thread's buffer; the text is valid until the next call.
template <typename Write>
std::u16string_view write_request(Write&& write) {
    thread_local text_buffer buffer;
    thread_local writer out(buffer);
    buffer.Clear();
    out.Reset(buffer);
    write(out);
    return {buffer.GetString(), buffer.GetSize() / sizeof(char16_t)};
}

// Parses `text` (NUL-terminated) with the thread's memory and hands the document to `read`.
template <typename Read>
decltype(auto) parse_response(std::u16string_view text, Read&& read) {
    thread_local char values[65536];
    thread_local char stack[65536];
    rapidjson::MemoryPoolAllocator<> value_memory(values, sizeof values);
    rapidjson::MemoryPoolAllocator<> stack_memory(stack, sizeof stack);
    document parsed(&value_memory, 1024, &stack_memory);
    parsed.Parse<rapidjson::kParseIterativeFlag>(text.data());
    return read(parsed);
}

inline const value* member_of(const value& object, std::u16string_view name) {
    if (!object.IsObject()) return nullptr;
    const value key(rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size())));
    const auto found = object.FindMember(key);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// "result" of the response, then its member `name` (or "result" itself for an empty name).
inline const value* result_member(const document& response, std::u16string_view name) {
    if (response.HasParseError()) return nullptr;
    const value* result = member_of(response, u"result");
    if (!result || name.empty()) return result;
    return member_of(*result, name);
}

inline void string_member(writer& out, std::u16string_view name, std::u16string_view text) {
    out.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    out.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

}  // namespace bench::floors
