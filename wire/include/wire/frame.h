// The wire form of one command and its answer over a local stream socket.
//
// Every frame is a 12-byte header (magic, version, kind, payload length; little-endian) and a
// payload. Texts travel as a unit count and raw UTF-16 code units, so that embedded NULs and
// unpaired surrogates arrive exactly as they were sent.
//
//   request payload:  u32 command id, text endpoint, text service, text request
//   response payload: i32 result code, text response
//   text:             u32 unit count, that many u16 units
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zvrpc {

inline constexpr std::uint32_t frame_magic = 0x5052565Au;  // "ZVRP" in the byte stream
inline constexpr std::uint16_t frame_version = 1;
inline constexpr std::size_t frame_header_size = 12;
// Neither side reads a payload larger than this; a header that claims more ends the connection.
inline constexpr std::uint32_t max_payload_size = 16u * 1024u * 1024u;

enum class frame_kind : std::uint16_t { request = 1, response = 2 };

struct frame_header {
    frame_kind kind;
    std::uint32_t payload_size;
};

struct request_frame {
    std::uint32_t command_id = 0;
    std::u16string endpoint;
    std::u16string service;
    std::u16string request;
};

// A request's texts as views, into a frame's payload or into a request_frame: valid while those are.
struct request_view {
    std::uint32_t command_id = 0;
    std::u16string_view endpoint;
    std::u16string_view service;
    std::u16string_view request;
};

struct response_frame {
    std::int32_t result_code = 0;
    std::u16string response;
};

// Whole frames, header included. Throws std::length_error when the payload would exceed the limit.
std::vector<std::byte> encode_request(std::uint32_t command_id, std::u16string_view endpoint,
                                      std::u16string_view service, std::u16string_view request);
std::vector<std::byte> encode_response(std::int32_t result_code, std::u16string_view response);
// As encode_response, into `frame` (whose bytes so far do not count), in the storage it has when
// that is large enough.
void encode_response_into(std::vector<std::byte>& frame, std::int32_t result_code, std::u16string_view response);

// A request frame as two parts, which sent one after the other are encode_request's bytes: the
// bytes before the request text's units, and those units where they lie in `request` (valid
// while it is), so that a large text is sent without a copy. The head is written into
// `storage` (a former head, whose bytes do not count) when it has room. Throws as encode_request.
struct request_parts {
    std::vector<std::byte> head;
    std::span<const std::byte> units;
};
request_parts encode_request_parts(std::uint32_t command_id, std::u16string_view endpoint, std::u16string_view service,
                                   std::u16string_view request, std::vector<std::byte> storage = {});

// Checks magic, version and size limit; nullopt for a header that is not ours.
std::optional<frame_header> decode_header(const std::byte* header);

// nullopt for a payload whose lengths do not add up to exactly its size.
std::optional<request_frame> decode_request(std::span<const std::byte> payload);
std::optional<response_frame> decode_response(std::span<const std::byte> payload);

// The request's texts in place in `payload`, copying nothing; nullopt as decode_request. The
// payload starts at an even address (in a receive buffer it does), so that its units can be read
// where they lie.
std::optional<request_view> view_request(std::span<const std::byte> payload);
request_view view_of(const request_frame& frame) noexcept;
request_frame copy_of(const request_view& view);

}  // namespace zvrpc
