// The service's side of a connection: the bytes of the input arrive a few at a time in the
// receive buffer, request frames are taken from it until the stream ends or stops being ours,
// and every request is dispatched to its command against a fresh copy of the sample profile.
// - the buffer grows with the bytes that came, never to what a header claims;
// - a frame that decodes is written back byte for byte by the encoder;
// - a command answers success with one JSON object that has "result", or a failure with no text;
// - a response frame decodes to what was encoded.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "commands.h"
#include "device_profile.h"
#include "fuzz_support.h"
#include "json_text.h"
#include "wire/frame.h"
#include "wire/receive_buffer.h"
#include "scratch_folder.h"

namespace {

using fuzzing::require;

std::string* sample = nullptr;
std::string profile_path;

void dispatch(const zvrpc::request_frame& request) {
    fuzzing::write_scratch_file("profile.json", *sample);
    sysprops::device_profile profile(profile_path);
    sysprops::command_result result;
    try {
        result = sysprops::run_command(profile, request.service, request.command_id, request.request);
    } catch (const std::exception&) {
        return;  // the server answers InternalError
    }
    if (result.code == 0) {
        const std::optional<sysprops::json::value> answer = sysprops::json::parse(result.response);
        if (!answer || !answer->is_object() || !answer->has_member(u"result")) {
            fuzzing::invariant_broken("command " + std::to_string(request.command_id) +
                                      " succeeded without a result: " + fuzzing::printable(result.response));
        }
    } else {
        require(result.response.empty(), "a failed command answers no text");
    }
    const std::vector<std::byte> frame = zvrpc::encode_response(result.code, result.response);
    const std::optional<zvrpc::frame_header> header = zvrpc::decode_header(frame.data());
    require(header && header->kind == zvrpc::frame_kind::response, "a response frame has its header");
    const std::vector<std::byte> payload(frame.begin() + zvrpc::frame_header_size, frame.end());
    const std::optional<zvrpc::response_frame> decoded = zvrpc::decode_response(payload);
    require(decoded && decoded->result_code == result.code && decoded->response == result.response,
            "a response frame decodes to what was encoded");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sample = new std::string(fuzzing::read_file(SAMPLE_PROFILE));
    profile_path = fuzzing::scratch_folder() + "/profile.json";
    return 0;
}

// Byte 0 sets how many bytes arrive at a time (1 to 256); the rest is the byte stream. The
// frames are taken from the receive buffer as the service's workers take them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t chunk = std::size_t{data[0]} + 1;
    const auto* stream = reinterpret_cast<const std::byte*>(data + 1);
    const std::size_t length = size - 1;
    zvrpc::receive_buffer in;
    std::size_t arrived = 0, handled = 0;
    while (arrived < length) {
        const std::size_t n = std::min(chunk, length - arrived);
        const std::span<std::byte> room = in.room(n);
        require(
            room.size() >= n && in.capacity() <= std::max(zvrpc::receive_buffer::first_capacity, 2 * (in.size() + n)),
            "the buffer grows with what arrives, not with what a header claims");
        std::memcpy(room.data(), stream + arrived, n);
        in.commit(n);
        arrived += n;
        for (;;) {
            const auto held = in.bytes();
            if (held.size() < zvrpc::frame_header_size) break;
            const std::optional<zvrpc::frame_header> header = zvrpc::decode_header(held.data());
            if (!header || header->kind != zvrpc::frame_kind::request) return 0;  // the connection ends
            const std::size_t total = zvrpc::frame_header_size + header->payload_size;
            if (held.size() < total) break;
            const std::optional<zvrpc::request_frame> request =
                zvrpc::decode_request(held.subspan(zvrpc::frame_header_size, header->payload_size));
            if (!request) return 0;
            const std::vector<std::byte> again =
                zvrpc::encode_request(request->command_id, request->endpoint, request->service, request->request);
            require(again.size() == total && std::memcmp(again.data(), stream + handled, total) == 0,
                    "a decoded request frame encodes to the same bytes");
            in.consume(total);
            handled += total;
            dispatch(*request);
        }
    }
    return 0;
}
