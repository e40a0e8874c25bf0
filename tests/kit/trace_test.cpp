// The trace setting: which channels a value of SYSPROPS_TRACE turns on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "comkit/trace.h"

namespace kit_tests {
namespace {

using comkit::trace::channel;

// The enumerators serve as masks: a channel's value is its bit itself, not a bit position, so the
// rows below can join several with a bitwise or.
constexpr std::uint32_t bit(channel c) { return static_cast<std::uint32_t>(c); }

struct Setting {
    const char* what;
    const char* value;
    std::uint32_t channels;
};

class TraceSetting : public ::testing::TestWithParam<Setting> {};

TEST_P(TraceSetting, TurnsOnTheChannelsItNames) {
    // The whole mask is compared, so a channel turned on without being named fails the row just as
    // a missing one does.
    EXPECT_EQ(comkit::trace::parse_channels(GetParam().value), GetParam().channels) << GetParam().value;
}

// The last argument makes the test names from what, so these have to be unique and hold just
// letters, digits and underscores. In "rpc,nothing,,RPC" the unknown name and the empty item add
// no bit and do not stop the parsing.
INSTANTIATE_TEST_SUITE_P(Kit, TraceSetting,
                         ::testing::Values(Setting{"empty", "", 0}, Setting{"one", "rpc", bit(channel::rpc)},
                                           Setting{"several", "activation,json",
                                                   bit(channel::activation) | bit(channel::json)},
                                           Setting{"all", "all",
                                                   bit(channel::activation) | bit(channel::rpc) | bit(channel::json) |
                                                       bit(channel::failure)},
                                           Setting{"unknown_names_ignored", "rpc,nothing,,RPC", bit(channel::rpc)},
                                           Setting{"no_partial_names", "activ,rpcs", 0}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kit_tests
