#include "json_text.h"

namespace sysprops::json {
namespace {

// A UTF-16 input stream bounded by a length: rapidjson's own stops at the first NUL.
class bounded_stream {
public:
    using Ch = char16_t;
    explicit bounded_stream(std::u16string_view text) : m_begin(text.data()), m_at(text.data()), m_end(text.data() + text.size()) {}

    Ch Peek() const { return m_at == m_end ? Ch(0) : *m_at; }
    Ch Take() { return m_at == m_end ? Ch(0) : *m_at++; }
    std::size_t Tell() const { return static_cast<std::size_t>(m_at - m_begin); }
    bool at_end() const { return m_at == m_end; }

    // Input only.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    const Ch* m_begin;
    const Ch* m_at;
    const Ch* m_end;
};

}  // namespace

std::optional<document> parse(std::u16string_view text) {
    bounded_stream stream(text);
    document doc;
    doc.ParseStream<rapidjson::kParseDefaultFlags, encoding>(stream);
    if (doc.HasParseError() || !stream.at_end()) return std::nullopt;
    return doc;
}

}  // namespace sysprops::json
