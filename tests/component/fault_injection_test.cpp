// Every platform call that an operation makes is failed in turn: the operation fails with that
// call's code, sends nothing when the request could not be built, and leaks nothing.
#include <array>

#include "channel/factory_cache.h"
#include "component_test.h"
#include "platform_testing.h"

namespace component_tests {
namespace {

using test_support::FakeRpcClient;
using counts = std::array<UINT32, PlatformFault_Count>;

constexpr const char* point_names[PlatformFault_Count] = {
    "StringCreate",         "Activation",         "Allocation",          "JsonActivateInstance",
    "JsonCreateStringValue", "JsonCreateNumberValue", "JsonCreateBooleanValue", "JsonSetNamedValue",
    "JsonStringify",        "JsonTryParse",       "JsonParse",           "JsonGetNamedObject",
    "JsonGetNamedNumber",   "JsonGetNamedBoolean", "JsonGetNamedString",  "JsonGetNamedValue",
};

counts current_counts() {
    counts now{};
    for (std::uint32_t p = 0; p < PlatformFault_Count; ++p) now[p] = PlatformTest_CallCount(PlatformFaultPoint(p));
    return now;
}

// A distinctive failure for each call, so that a wrong call's code cannot pass for it.
HRESULT failure_for(PlatformFaultPoint point, UINT32 nth) {
    if (point == PlatformFault_Allocation) return E_OUTOFMEMORY;
    return static_cast<HRESULT>(0x8D000000u | (static_cast<UINT32>(point) << 16) | nth);
}

// The fake itself creates strings and allocates inside SendCommand; every other point is the
// component's own, before or after the send.
bool shared_with_the_fake(PlatformFaultPoint point) {
    return point == PlatformFault_StringCreate || point == PlatformFault_Allocation;
}

// A failed activation is followed by the walk over the libraries that the class name suggests,
// and "Windows.Data.Json.dll" and "ZVRpcClient_Native.dll" lie beside the test: the factory is
// then found after all. So a failure of an activation, or of an allocation inside one, may be
// recovered: a JSON factory lets the operation succeed, and the real RPC client finds no service.
bool may_recover(PlatformFaultPoint point) {
    return point == PlatformFault_Activation || point == PlatformFault_Allocation;
}

bool recovered(const auto& failed) {
    return failed.result.hr == S_OK ||
           (failed.sent == 0 && failed.result.hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
}

class FaultInjection : public ComponentTest {
protected:
    arguments args;
    counts at_send{};

    struct step {
        outcome result;
        std::size_t sent = 0;
        counts total{};
    };

    // One run from empty factory slots, with one call (or none) armed to fail. The fault is
    // disarmed the moment the body ends, before the conversion allocates.
    step run_once(const operation& op, PlatformFaultPoint point, UINT32 nth) {
        FakeRpcClient rpc;
        rpc.answer_by_default({S_OK, 0, std::u16string(op.good_response), {}});
        rpc.on_send([this] { at_send = current_counts(); });
        sysprops::channel::release_cached_factories();
        step done;
        PlatformTest_ClearFaults();
        if (nth) PlatformTest_FailNthCall(point, nth, failure_for(point, nth));
        done.result = run([&] {
            struct disarm {
                step& done;
                ~disarm() {
                    done.total = current_counts();
                    PlatformTest_ClearFaults();
                }
            } guard{done};
            op.call(args);
        });
        done.sent = rpc.calls().size();
        sysprops::channel::release_cached_factories();
        return done;
    }
};

TEST_F(FaultInjection, EachPlatformCallOfEachOperationFailsWithItsCode) {
    for (const operation& op : operations) {
        run_once(op, PlatformFault_Allocation, 0);  // loads and warms up whatever loads once
        const step clean = run_once(op, PlatformFault_Allocation, 0);
        ASSERT_EQ(clean.result.hr, S_OK) << op.name << ": " << printable(clean.result.message);
        ASSERT_EQ(clean.sent, 1u) << op.name;
        const counts before_send = at_send;
        UINT32 recovered_activations = 0;
        for (std::uint32_t p = 0; p < PlatformFault_Count; ++p) {
            const auto point = PlatformFaultPoint(p);
            for (UINT32 nth = 1; nth <= clean.total[p]; ++nth) {
                const test_support::LiveCounts before = test_support::settle_and_count();
                const step failed = run_once(op, point, nth);
                const test_support::LiveCounts after = test_support::settle_and_count();
                const HRESULT code = failure_for(point, nth);
                const std::string row = std::string(op.name) + ", " + point_names[p] + " call " + std::to_string(nth) +
                                        " of " + std::to_string(clean.total[p]);
                if (may_recover(point) && recovered(failed)) {
                    if (failed.result.hr == S_OK) {
                        EXPECT_EQ(failed.sent, 1u) << row << ": the command went out";
                    }
                    EXPECT_EQ(after, before) << row << ": something leaked";
                    if (point == PlatformFault_Activation) ++recovered_activations;
                    continue;
                }
                EXPECT_EQ(failed.result.hr, code) << row << ": " << printable(failed.result.message);
                if (point == PlatformFault_Allocation) {
                    EXPECT_FALSE(failed.result.has_info) << row;
                }
                if (failed.result.has_info) {
                    EXPECT_EQ(failed.result.info_code, failed.result.hr) << row;
                }
                const bool before_the_send = nth <= before_send[p];
                if (!shared_with_the_fake(point)) {
                    EXPECT_EQ(failed.sent, before_the_send ? 0u : 1u) << row;
                } else if (!before_the_send) {
                    EXPECT_EQ(failed.sent, 1u) << row;
                }
                EXPECT_EQ(after, before) << row << ": something leaked";
            }
        }
        // Every activation is recovered by a library beside the test.
        EXPECT_EQ(recovered_activations, clean.total[PlatformFault_Activation]) << op.name;
    }
}

}  // namespace
}  // namespace component_tests
