#include "frame.h"

#include <stdexcept>

namespace zvrpc {
namespace {

class writer {
public:
    explicit writer(frame_kind kind) {
        u32(frame_magic);
        u16(frame_version);
        u16(static_cast<std::uint16_t>(kind));
        u32(0);  // the payload size, known at the end
    }

    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void text(std::u16string_view units) {
        if (units.size() > max_payload_size / 2) throw std::length_error("text too long for one frame");
        u32(static_cast<std::uint32_t>(units.size()));
        for (char16_t unit : units) u16(unit);
    }

    std::vector<std::byte> finish() && {
        const std::size_t payload = m_bytes.size() - frame_header_size;
        if (payload > max_payload_size) throw std::length_error("frame larger than the size limit");
        for (int i = 0; i < 4; ++i) m_bytes[8 + i] = std::byte((payload >> (8 * i)) & 0xFF);
        return std::move(m_bytes);
    }

private:
    void put(std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) m_bytes.push_back(std::byte((v >> (8 * i)) & 0xFF));
    }

    std::vector<std::byte> m_bytes;
};

class reader {
public:
    reader(const std::byte* data, std::size_t size) : m_at(data), m_end(data + size) {}

    bool u16(std::uint16_t& v) { return get(v, 2); }
    bool u32(std::uint32_t& v) { return get(v, 4); }
    bool text(std::u16string& units) {
        std::uint32_t count = 0;
        if (!u32(count) || count > static_cast<std::size_t>(m_end - m_at) / 2) return false;
        units.resize(count);
        for (auto& unit : units) {
            std::uint16_t v = 0;
            u16(v);
            unit = static_cast<char16_t>(v);
        }
        return true;
    }
    bool at_end() const { return m_at == m_end; }

private:
    template <typename T>
    bool get(T& v, int bytes) {
        if (m_end - m_at < bytes) return false;
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= std::uint32_t(std::to_integer<std::uint8_t>(*m_at++)) << (8 * i);
        v = static_cast<T>(value);
        return true;
    }

    const std::byte* m_at;
    const std::byte* m_end;
};

}  // namespace

std::vector<std::byte> encode_request(std::uint32_t command_id, std::u16string_view endpoint,
                                      std::u16string_view service, std::u16string_view request) {
    writer w(frame_kind::request);
    w.u32(command_id);
    w.text(endpoint);
    w.text(service);
    w.text(request);
    return std::move(w).finish();
}

std::vector<std::byte> encode_response(std::int32_t result_code, std::u16string_view response) {
    writer w(frame_kind::response);
    w.u32(static_cast<std::uint32_t>(result_code));
    w.text(response);
    return std::move(w).finish();
}

std::optional<frame_header> decode_header(const std::byte* header) {
    reader r(header, frame_header_size);
    std::uint32_t magic = 0, size = 0;
    std::uint16_t version = 0, kind = 0;
    r.u32(magic);
    r.u16(version);
    r.u16(kind);
    r.u32(size);
    if (magic != frame_magic || version != frame_version || size > max_payload_size) return std::nullopt;
    if (kind != static_cast<std::uint16_t>(frame_kind::request) &&
        kind != static_cast<std::uint16_t>(frame_kind::response)) {
        return std::nullopt;
    }
    return frame_header{static_cast<frame_kind>(kind), size};
}

std::optional<request_frame> decode_request(const std::vector<std::byte>& payload) {
    reader r(payload.data(), payload.size());
    request_frame frame;
    if (!r.u32(frame.command_id) || !r.text(frame.endpoint) || !r.text(frame.service) || !r.text(frame.request) ||
        !r.at_end()) {
        return std::nullopt;
    }
    return frame;
}

std::optional<response_frame> decode_response(const std::vector<std::byte>& payload) {
    reader r(payload.data(), payload.size());
    response_frame frame;
    std::uint32_t code = 0;
    if (!r.u32(code) || !r.text(frame.response) || !r.at_end()) return std::nullopt;
    frame.result_code = static_cast<std::int32_t>(code);
    return frame;
}

}  // namespace zvrpc
