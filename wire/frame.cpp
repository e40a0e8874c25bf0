#include "wire/frame.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace zvrpc {
namespace {

// Frames are little-endian; on a little-endian host (every one we build for) texts are copied
// as they are, in one step.
constexpr bool host_is_little_endian = std::endian::native == std::endian::little;

void put_u16(std::byte* at, std::uint16_t v) {
    at[0] = std::byte(v & 0xFF);
    at[1] = std::byte(v >> 8);
}

void put_u32(std::byte* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = std::byte((v >> (8 * i)) & 0xFF);
}

std::uint16_t get_u16(const std::byte* at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(at[0]) | (std::to_integer<unsigned>(at[1]) << 8));
}

std::uint32_t get_u32(const std::byte* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::to_integer<std::uint8_t>(at[i])) << (8 * i);
    return v;
}

std::size_t text_size(std::u16string_view units) { return 4 + units.size() * 2; }

std::byte* put_text(std::byte* at, std::u16string_view units) {
    put_u32(at, static_cast<std::uint32_t>(units.size()));
    at += 4;
    if constexpr (host_is_little_endian) {
        if (!units.empty()) std::memcpy(at, units.data(), units.size() * 2);
        return at + units.size() * 2;
    } else {
        for (char16_t unit : units) {
            put_u16(at, unit);
            at += 2;
        }
        return at;
    }
}

void put_header(std::byte* at, frame_kind kind, std::size_t payload) {
    put_u32(at, frame_magic);
    put_u16(at + 4, frame_version);
    put_u16(at + 6, static_cast<std::uint16_t>(kind));
    put_u32(at + 8, static_cast<std::uint32_t>(payload));
}

class reader {
public:
    explicit reader(std::span<const std::byte> bytes) : m_at(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    bool u32(std::uint32_t& v) {
        if (m_end - m_at < 4) return false;
        v = get_u32(m_at);
        m_at += 4;
        return true;
    }
    bool text(std::u16string& units) {
        std::uint32_t count = 0;
        if (!u32(count) || count > static_cast<std::size_t>(m_end - m_at) / 2) return false;
        units.resize(count);
        if constexpr (host_is_little_endian) {
            if (count != 0) std::memcpy(units.data(), m_at, std::size_t{count} * 2);
        } else {
            for (std::size_t i = 0; i < count; ++i) units[i] = static_cast<char16_t>(get_u16(m_at + 2 * i));
        }
        m_at += std::size_t{count} * 2;
        return true;
    }
    // The units in place: only on a little-endian host, from a payload at an even address.
    bool text_view(std::u16string_view& units) {
        static_assert(host_is_little_endian, "a text is viewed in place only where its bytes are its units");
        std::uint32_t count = 0;
        if (!u32(count) || count > static_cast<std::size_t>(m_end - m_at) / 2) return false;
        units = {reinterpret_cast<const char16_t*>(m_at), count};
        m_at += std::size_t{count} * 2;
        return true;
    }
    bool at_end() const { return m_at == m_end; }

private:
    const std::byte* m_at;
    const std::byte* m_end;
};

}  // namespace

std::vector<std::byte> encode_request(std::uint32_t command_id, std::u16string_view endpoint,
                                      std::u16string_view service, std::u16string_view request) {
    request_parts parts = encode_request_parts(command_id, endpoint, service, request);
    parts.head.insert(parts.head.end(), parts.units.begin(), parts.units.end());
    return std::move(parts.head);
}

request_parts encode_request_parts(std::uint32_t command_id, std::u16string_view endpoint, std::u16string_view service,
                                   std::u16string_view request, std::vector<std::byte> storage) {
    static_assert(host_is_little_endian, "a text is sent from where it lies only where its bytes are its units");
    // Each text alone is checked first, so that the sum below cannot wrap.
    for (auto text : {endpoint, service, request}) {
        if (text.size() > max_payload_size / 2) throw std::length_error("text too long for one frame");
    }
    const std::size_t payload = 4 + text_size(endpoint) + text_size(service) + text_size(request);
    if (payload > max_payload_size) throw std::length_error("frame larger than the size limit");
    std::vector<std::byte> head = std::move(storage);
    head.clear();
    // Room for the units too, for encode_request, which appends them.
    head.reserve(frame_header_size + payload);
    head.resize(frame_header_size + payload - request.size() * 2);
    put_header(head.data(), frame_kind::request, payload);
    std::byte* at = head.data() + frame_header_size;
    put_u32(at, command_id);
    at = put_text(at + 4, endpoint);
    at = put_text(at, service);
    put_u32(at, static_cast<std::uint32_t>(request.size()));
    return {std::move(head), std::as_bytes(std::span(request.data(), request.size()))};
}

std::vector<std::byte> encode_response(std::int32_t result_code, std::u16string_view response) {
    std::vector<std::byte> frame;
    encode_response_into(frame, result_code, response);
    return frame;
}

void encode_response_into(std::vector<std::byte>& frame, std::int32_t result_code, std::u16string_view response) {
    if (response.size() > max_payload_size / 2) throw std::length_error("text too long for one frame");
    const std::size_t payload = 4 + text_size(response);
    if (payload > max_payload_size) throw std::length_error("frame larger than the size limit");
    frame.clear();
    frame.resize(frame_header_size + payload);
    put_header(frame.data(), frame_kind::response, payload);
    put_u32(frame.data() + frame_header_size, static_cast<std::uint32_t>(result_code));
    put_text(frame.data() + frame_header_size + 4, response);
}

std::optional<frame_header> decode_header(const std::byte* header) {
    const std::uint32_t magic = get_u32(header);
    const std::uint16_t version = get_u16(header + 4);
    const std::uint16_t kind = get_u16(header + 6);
    const std::uint32_t size = get_u32(header + 8);
    if (magic != frame_magic || version != frame_version || size > max_payload_size) return std::nullopt;
    if (kind != static_cast<std::uint16_t>(frame_kind::request) &&
        kind != static_cast<std::uint16_t>(frame_kind::response)) {
        return std::nullopt;
    }
    return frame_header{static_cast<frame_kind>(kind), size};
}

std::optional<request_frame> decode_request(std::span<const std::byte> payload) {
    reader r(payload);
    request_frame frame;
    if (!r.u32(frame.command_id) || !r.text(frame.endpoint) || !r.text(frame.service) || !r.text(frame.request) ||
        !r.at_end()) {
        return std::nullopt;
    }
    return frame;
}

std::optional<request_view> view_request(std::span<const std::byte> payload) {
    reader r(payload);
    request_view view;
    if (!r.u32(view.command_id) || !r.text_view(view.endpoint) || !r.text_view(view.service) ||
        !r.text_view(view.request) || !r.at_end()) {
        return std::nullopt;
    }
    return view;
}

request_view view_of(const request_frame& frame) noexcept {
    return {frame.command_id, frame.endpoint, frame.service, frame.request};
}

request_frame copy_of(const request_view& view) {
    return {view.command_id, std::u16string(view.endpoint), std::u16string(view.service), std::u16string(view.request)};
}

std::optional<response_frame> decode_response(std::span<const std::byte> payload) {
    reader r(payload);
    response_frame frame;
    std::uint32_t code = 0;
    if (!r.u32(code) || !r.text(frame.response) || !r.at_end()) return std::nullopt;
    frame.result_code = static_cast<std::int32_t>(code);
    return frame;
}

}  // namespace zvrpc
