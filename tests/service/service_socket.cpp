#include "service_socket.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

#include "wire/unix/stream_io.h"

namespace service_test {
namespace {

sockaddr_un address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

}  // namespace

std::optional<zvrpc::response_frame> call(const std::string& path, std::uint32_t command_id,
                                          std::u16string_view request) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    zvrpc::byte_stream stream;
    int error = 0;
    if (zvrpc::byte_stream::connect(path, std::chrono::seconds(5), stream, error) !=
        zvrpc::byte_stream::connect_status::connected) {
        return std::nullopt;
    }
    const auto frame = zvrpc::encode_request(command_id, u"ZVSysInfoRpcEndpoint", u"SystemPropertiesService", request);
    std::size_t sent = 0;
    if (stream.send_all(frame, until, sent) != zvrpc::io_status::done) return std::nullopt;
    // Header first, then as much payload as it says: this service is trusted here.
    std::vector<std::byte> answer(zvrpc::frame_header_size);
    std::size_t have = 0;
    while (have < answer.size()) {
        std::size_t got = 0;
        if (stream.receive_some(std::span(answer).subspan(have), until, got) != zvrpc::io_status::done) {
            return std::nullopt;
        }
        have += got;
        if (have == zvrpc::frame_header_size) {
            const auto header = zvrpc::decode_header(answer.data());
            if (!header || header->kind != zvrpc::frame_kind::response) return std::nullopt;
            answer.resize(zvrpc::frame_header_size + header->payload_size);
        }
    }
    return zvrpc::decode_response(std::span<const std::byte>(answer).subspan(zvrpc::frame_header_size));
}

zvrpc::unique_fd listening_socket(const std::string& path) {
    const sockaddr_un address = address_of(path);
    zvrpc::unique_fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket || ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), 16) != 0) {
        throw std::runtime_error("cannot listen at " + path + ": " + std::strerror(errno));
    }
    return socket;
}

}  // namespace service_test
