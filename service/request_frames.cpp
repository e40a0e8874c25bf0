#include "request_frames.h"

namespace sysprops {

std::optional<std::size_t> bytes_wanted(std::span<const std::byte> held) {
    if (held.size() < zvrpc::frame_header_size) return zvrpc::frame_header_size - held.size();
    const std::optional<zvrpc::frame_header> header = zvrpc::decode_header(held.data());
    if (!header || header->kind != zvrpc::frame_kind::request) return std::nullopt;
    const std::size_t total = zvrpc::frame_header_size + header->payload_size;
    return total > held.size() ? total - held.size() : 1;
}

std::optional<held_request> next_request(std::span<const std::byte> held) {
    if (held.size() < zvrpc::frame_header_size) return std::nullopt;
    const std::optional<zvrpc::frame_header> header = zvrpc::decode_header(held.data());
    if (!header || header->kind != zvrpc::frame_kind::request) return held_request{};
    const std::size_t total = zvrpc::frame_header_size + header->payload_size;
    if (held.size() < total) return std::nullopt;
    return held_request{total, zvrpc::view_request(held.subspan(zvrpc::frame_header_size, header->payload_size))};
}

}  // namespace sysprops
