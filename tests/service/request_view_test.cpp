// A request frame's texts read where they lie in the receive buffer: the same texts as a decoded
// copy, no copy made, and every payload that does not add up refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "leak_check.h"
#include "wire/frame.h"
#include "wire/receive_buffer.h"

namespace {

using namespace std::literals;

// The frame's bytes in a receive buffer, as the service holds them.
zvrpc::receive_buffer received(const std::vector<std::byte>& frame) {
    zvrpc::receive_buffer in;
    const auto room = in.room(frame.size());
    std::memcpy(room.data(), frame.data(), frame.size());
    in.commit(frame.size());
    return in;
}

TEST(RequestView, ReadsTheTextsInPlace) {
    const std::u16string request = u"{\"packageFamilyName\":\"a\0b\xD800\"}"s;
    const auto frame = zvrpc::encode_request(42, u"ZVSysInfoRpcEndpoint", u"SystemPropertiesService", request);
    const zvrpc::receive_buffer in = received(frame);
    const auto payload = in.bytes().subspan(zvrpc::frame_header_size);
    const std::optional<zvrpc::request_view> view = zvrpc::view_request(payload);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->command_id, 42u);
    EXPECT_EQ(view->endpoint, u"ZVSysInfoRpcEndpoint");
    EXPECT_EQ(view->service, u"SystemPropertiesService");
    EXPECT_EQ(view->request, request) << "an embedded NUL and a lone surrogate arrive as they were";
    const auto* first = reinterpret_cast<const char16_t*>(payload.data());
    const auto* last = reinterpret_cast<const char16_t*>(payload.data() + payload.size());
    EXPECT_TRUE(view->request.data() >= first && view->request.data() + view->request.size() <= last)
        << "the text lies in the payload: nothing was copied";
    const zvrpc::request_frame copy = zvrpc::copy_of(*view);
    EXPECT_EQ(copy.request, request);
    EXPECT_EQ(zvrpc::view_of(copy).service, u"SystemPropertiesService");
}

TEST(RequestView, RefusesEveryPayloadThatDoesNotAddUp) {
    const auto frame = zvrpc::encode_request(7, u"e", u"s", u"{}");
    const std::span<const std::byte> whole(frame.data() + zvrpc::frame_header_size,
                                           frame.size() - zvrpc::frame_header_size);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const auto buffer = std::make_unique<char16_t[]>(whole.size());  // at an even address
        std::memcpy(buffer.get(), whole.data(), cut);
        EXPECT_FALSE(zvrpc::view_request({reinterpret_cast<const std::byte*>(buffer.get()), cut})) << "cut at " << cut;
    }
    std::vector<std::byte> longer(whole.begin(), whole.end());
    longer.push_back(std::byte{0});
    longer.push_back(std::byte{0});
    const zvrpc::receive_buffer in = received(longer);
    EXPECT_FALSE(zvrpc::view_request(in.bytes())) << "bytes beyond the last text";
}

class RequestParts : public test_support::LeakCheckedTest {};

TEST_F(RequestParts, SentOneAfterTheOtherTheyAreTheWholeFrame) {
    const std::u16string large(100000, u'n');
    for (const std::u16string& request : {u""s, u"{}"s, u"{\"k\":\"a\0b\xD800\"}"s, u"{\"k\":\"" + large + u"\"}"}) {
        const zvrpc::request_parts parts =
            zvrpc::encode_request_parts(6, u"ZVSysInfoRpcEndpoint", u"SystemPropertiesService", request);
        std::vector<std::byte> joined = parts.head;
        joined.insert(joined.end(), parts.units.begin(), parts.units.end());
        EXPECT_EQ(joined, zvrpc::encode_request(6, u"ZVSysInfoRpcEndpoint", u"SystemPropertiesService", request))
            << request.size() << " units";
        EXPECT_EQ(static_cast<const void*>(parts.units.data()), static_cast<const void*>(request.data()))
            << "the units are sent from where they lie";
        EXPECT_EQ(parts.units.size(), request.size() * 2);
    }
    EXPECT_THROW(zvrpc::encode_request_parts(6, u"e", u"s", std::u16string(zvrpc::max_payload_size / 2, u'x')),
                 std::length_error)
        << "a request past the frame limit";
}

}  // namespace
