// The fault walk: every platform call that an operation makes, through its blocking member and
// through its twin, is failed once in turn (string creation, activation, allocation, each JSON
// member). The caller gets that call's code, nothing is sent when the request could not be
// built, and nothing leaks. Every call site is listed with the code it ended in, and the walk
// ends by printing how many it failed.
#include <array>
#include <cstdio>
#include <string>

#include "channel/factory_cache.h"
#include "component_test.h"
#include "classes/helper_statics.h"
#include "platform_testing.h"
#include "statics_calls.h"

namespace component_tests {
namespace {

using test_support::FakeRpcClient;
using test_support::op;
using test_support::way;
using counts = std::array<UINT32, PlatformFault_Count>;

constexpr const char* point_names[PlatformFault_Count] = {
    "StringCreate",
    "Activation",
    "Allocation",
    "JsonActivateInstance",
    "JsonCreateStringValue",
    "JsonCreateNumberValue",
    "JsonCreateBooleanValue",
    "JsonSetNamedValue",
    "JsonStringify",
    "JsonTryParse",
    "JsonParse",
    "JsonGetNamedObject",
    "JsonGetNamedNumber",
    "JsonGetNamedBoolean",
    "JsonGetNamedString",
    "JsonGetNamedValue",
};

counts current_counts() {
    counts now{};
    for (std::uint32_t p = 0; p < PlatformFault_Count; ++p) now[p] = PlatformTest_CallCount(PlatformFaultPoint(p));
    return now;
}

// The calls counted while the member ran; the fault is disarmed the moment it returns, before
// the caller's reading of the result allocates.
counts member_total{};
void member_returned() {
    member_total = current_counts();
    PlatformTest_ClearFaults();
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

std::u16string_view good_response_of(op o) {
    for (const operation& row : operations) {
        if (std::string_view(row.name) == test_support::name_of(o)) return row.good_response;
    }
    ADD_FAILURE() << test_support::name_of(o) << " has no row in the operation table";
    return {};
}

class FaultWalk : public ComponentTest {
protected:
    test_support::arguments args = test_support::catalog_event(u"first", u"second", u"third");
    comkit::com_ptr<test_support::statics_type> statics;
    counts at_send{};

    void SetUp() override {
        ComponentTest::SetUp();
        ASSERT_EQ(sysprops::operations::make_helper_factory().as(statics), S_OK);
    }
    void TearDown() override {
        statics = nullptr;
        ComponentTest::TearDown();
    }

    struct step {
        test_support::call_result result;
        std::size_t sent = 0;
        counts total{};
    };

    // One call from empty factory slots, with one platform call (or none) armed to fail.
    step run_once(op o, way w, PlatformFaultPoint point, UINT32 nth) {
        FakeRpcClient rpc;
        rpc.answer_by_default({S_OK, 0, std::u16string(good_response_of(o)), {}});
        rpc.on_send([this] { at_send = current_counts(); });
        sysprops::channel::release_cached_factories();
        step done;
        PlatformTest_ClearFaults();
        if (nth) PlatformTest_FailNthCall(point, nth, failure_for(point, nth));
        done.result = test_support::call(statics.get(), o, w, args, member_returned);
        done.total = member_total;
        done.sent = rpc.calls().size();
        sysprops::channel::release_cached_factories();
        return done;
    }
};

// One test on purpose: its figures are totals over every operation path.
TEST_F(FaultWalk, EachPlatformCallOfEachOperationFailsWithItsCode) {
    counts failed_per_point{};
    unsigned paths = 0;
    for (const op o : test_support::all_operations()) {
        for (const way w : {way::blocking, way::twin}) {
            const std::string path = std::string(test_support::name_of(o)) + " (" + test_support::name_of(w) + ")";
            run_once(o, w, PlatformFault_Allocation, 0);  // loads and warms up whatever loads once
            const step clean = run_once(o, w, PlatformFault_Allocation, 0);
            ASSERT_EQ(clean.result.hr, S_OK) << path << ": " << printable(clean.result.message);
            ASSERT_EQ(clean.sent, 1u) << path;
            ++paths;
            UINT32 calls = 0;
            for (UINT32 n : clean.total) calls += n;
            std::printf("%s: %u platform calls\n", path.c_str(), calls);
            const counts before_send = at_send;
            UINT32 recovered_activations = 0;
            for (std::uint32_t p = 0; p < PlatformFault_Count; ++p) {
                const auto point = PlatformFaultPoint(p);
                for (UINT32 nth = 1; nth <= clean.total[p]; ++nth) {
                    const test_support::LiveCounts before = test_support::settle_and_count();
                    const step failed = run_once(o, w, point, nth);
                    const test_support::LiveCounts after = test_support::settle_and_count();
                    const HRESULT code = failure_for(point, nth);
                    const std::string site = std::string(point_names[p]) + " call " + std::to_string(nth) + " of " +
                                             std::to_string(clean.total[p]);
                    const std::string row = path + ", " + site;
                    ++failed_per_point[p];
                    EXPECT_EQ(after, before) << row << ": something leaked";
                    const bool before_the_send = nth <= before_send[p];
                    std::printf("  %-36s %s  %s\n", site.c_str(), test_support::hex(failed.result.hr).c_str(),
                                failed.result.hr == code ? (before_the_send ? "before the send" : "after the send")
                                                         : "recovered by the library walk");
                    if (may_recover(point) && recovered(failed)) {
                        if (failed.result.hr == S_OK) {
                            EXPECT_EQ(failed.sent, 1u) << row << ": the command went out";
                        }
                        if (point == PlatformFault_Activation) ++recovered_activations;
                        continue;
                    }
                    EXPECT_EQ(failed.result.hr, code) << row << ": " << printable(failed.result.message);
                    if (point == PlatformFault_Allocation) {
                        EXPECT_TRUE(failed.result.message.empty()) << row << ": out of memory carries no message";
                    } else if (failed.result.message_code != S_OK) {
                        EXPECT_EQ(failed.result.message_code, code) << row << ": the thread's error information";
                    }
                    if (w == way::twin && failed.result.twin_returned == S_OK) {
                        EXPECT_EQ(failed.result.status, test_support::AsyncStatus::Error) << row;
                        EXPECT_EQ(failed.result.error_code, code) << row << ": ErrorCode";
                    }
                    if (!shared_with_the_fake(point)) {
                        EXPECT_EQ(failed.sent, before_the_send ? 0u : 1u) << row;
                    } else if (!before_the_send) {
                        EXPECT_EQ(failed.sent, 1u) << row;
                    }
                }
            }
            // Every activation is recovered by a library beside the test.
            EXPECT_EQ(recovered_activations, clean.total[PlatformFault_Activation]) << path;
        }
    }
    UINT32 total = 0;
    std::string by_point;
    for (std::uint32_t p = 0; p < PlatformFault_Count; ++p) {
        total += failed_per_point[p];
        if (failed_per_point[p])
            by_point +=
                std::string(by_point.empty() ? "" : ", ") + point_names[p] + " " + std::to_string(failed_per_point[p]);
    }
    std::printf("The fault walk failed %u platform call sites on %u operation paths (%s), each once.\n", total, paths,
                by_point.c_str());
    std::fflush(stdout);
    RecordProperty("failed_call_sites", static_cast<int>(total));
    EXPECT_EQ(paths, 32u);
}

}  // namespace
}  // namespace component_tests
