// The service's side of a connection: the bytes of the input arrive on a socket, the frame
// reader takes request frames from them until the stream ends or stops being ours, and every
// request is dispatched to its command against a fresh copy of the sample profile.
// - a frame that decodes is written back byte for byte by the encoder;
// - a command answers success with one JSON object that has "result", or a failure with no text;
// - a response frame decodes to what was encoded.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "commands.h"
#include "device_profile.h"
#include "fuzz_support.h"
#include "json_text.h"
#include "protocol/frame.h"
#include "protocol/stream_io.h"
#include "protocol/unique_fd.h"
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int ends[2];
    require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "a socket pair is made");
    const zvrpc::unique_fd service(ends[0]);
    {
        const zvrpc::unique_fd peer(ends[1]);
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = ::write(peer.get(), data + written, size - written);
            require(n > 0, "the input fits in the socket's buffer");
            written += static_cast<std::size_t>(n);
        }
    }  // the peer is gone: the reader sees the end of the stream after the input
    std::size_t offset = 0;
    for (int frames = 0; frames < 16; ++frames) {
        const zvrpc::received_frame frame = zvrpc::receive_frame(service.get(), zvrpc::frame_kind::request,
                                                                 std::chrono::steady_clock::now() + std::chrono::seconds(5));
        if (frame.status != zvrpc::io_status::done) break;
        require(offset + zvrpc::frame_header_size + frame.payload.size() <= size, "a frame comes from the input");
        const std::optional<zvrpc::request_frame> request = zvrpc::decode_request(frame.payload);
        if (!request) break;  // the server ends the connection
        const std::vector<std::byte> again =
            zvrpc::encode_request(request->command_id, request->endpoint, request->service, request->request);
        const std::size_t length = zvrpc::frame_header_size + frame.payload.size();
        require(again.size() == length && std::memcmp(again.data(), data + offset, length) == 0,
                "a decoded request frame encodes to the same bytes");
        offset += length;
        dispatch(*request);
    }
    return 0;
}
