// Sixteen callers run blocking members and twins, each on a factory of its own that goes after
// every call, while another thread asks DllCanUnloadNow without pause: every result stays right
// and no factory is released while an exchange uses it. The callers meet every few calls, with
// nothing of the component alive, and the unload check empties the cache there, so that each
// phase starts with all sixteen filling it at once while the checks go on.
#include <atomic>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "meeting_point.h"
#include "progress_marks.h"
#include "statics_table.h"

namespace abi_tests {
namespace {

constexpr int callers = 16;
constexpr int calls_per_caller = 200;
constexpr int calls_per_phase = 10;

// One response that every body accepts, except SetLaunched, whose "result" must be a number.
constexpr std::u16string_view shared_response =
    u"{\"result\":{\"sMode\":3,\"copied\":false,\"hasBeenInSMode\":true,\"registrationState\":4,"
    u"\"setOperationOkay\":true,\"skip\":false,\"installed\":true,\"startingPoint\":2,\"launched\":false,"
    u"\"sleepState\":-1,\"getVersion\":\" 10.0.22631 \"}}";

struct expectation {
    HRESULT hr;
    std::int64_t number;
};

expectation expected_for(const member_row& row) {
    if (row.command == 13) return {E_ILLEGAL_METHOD_CALL, 0};  // a number read of an object
    switch (row.slot) {
        case 24:
        case 25: return {S_OK, 0};  // "launched" is false in the shared response
        default: return {S_OK, row.number};
    }
}

class Concurrency : public AbiTest {};

TEST_F(Concurrency, SixteenCallersWhileTheUnloadCheckRuns) {
    rpc.answer_by_default({S_OK, 0, std::u16string(shared_response), {}});
    const auto members = statics_members();
    std::atomic<bool> done{false};
    std::atomic<int> unload_answers_ok{0};
    std::mutex failures_lock;
    std::vector<std::string> failures;
    auto fail = [&](const member_row& row, const std::string& what) {
        const std::lock_guard lock(failures_lock);
        if (failures.size() < 20) failures.push_back(std::string(row.name) + ": " + what);
    };

    std::atomic<int> phases_released{0};
    int phases_ended = 0;
    test_support::progress_mark between_phases("the last caller of a phase");
    test_support::meeting_point phase(callers, [&] {
        between_phases.at("asks DllCanUnloadNow between phases", ++phases_ended);
        if (can_unload_now() == S_OK) phases_released.fetch_add(1, std::memory_order_relaxed);
        between_phases.at("let the callers go", phases_ended);
    });

    std::thread unloader([&] {
        test_support::progress_mark mark("unload check");
        for (std::int64_t checks = 0; !done.load(std::memory_order_acquire); ++checks) {
            mark.at("asks DllCanUnloadNow", checks);
            if (can_unload_now() == S_OK) unload_answers_ok.fetch_add(1, std::memory_order_relaxed);
        }
    });
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller) {
        threads.emplace_back([&, caller] {
            test_support::progress_mark mark("caller", caller);
            const standard_arguments arguments;
            for (int call = 0; call < calls_per_caller; ++call) {
                if (call % calls_per_phase == 0) {
                    mark.at("waits for the others to start a phase", call);
                    phase.arrive_and_wait();
                }
                const member_row& row = members[static_cast<std::size_t>(caller * 7 + call) % members.size()];
                mark.at("activates the statics, then calls", call, row.name);
                comkit::com_ptr<sdk::ISystemPropertiesHelperNativeStatics> statics;
                const HRESULT activated = get_factory(
                    helper_class, comkit::iid_of<sdk::ISystemPropertiesHelperNativeStatics>(), statics.put_void());
                if (FAILED(activated)) {
                    fail(row, "activation " + hex(activated));
                    continue;
                }
                slot_outcome call_result = call_member(statics.get(), row, arguments.borrowed());
                statics.reset();
                HRESULT hr = call_result.hr;
                std::int64_t number = call_result.number;
                std::u16string text = call_result.text;
                if (row.twin && SUCCEEDED(hr)) {
                    mark.at("reads the operation of", call, row.name);
                    const operation_outcome operation = read_operation(call_result.object.get(), row.result);
                    hr = operation.results.hr;
                    number = operation.results.number;
                    text = operation.results.text;
                    if (operation.error_code != hr) fail(row, "ErrorCode " + hex(operation.error_code));
                }
                call_result.object.reset();
                const expectation expected = expected_for(row);
                if (hr != expected.hr) {
                    fail(row, "HRESULT " + hex(hr));
                } else if (SUCCEEDED(hr) && row.result == result_type::string && text != row.text) {
                    fail(row, "text " + printable(text));
                } else if (SUCCEEDED(hr) && row.result != result_type::string &&
                           row.result != result_type::subscriptions && number != expected.number) {
                    fail(row, "value " + std::to_string(number));
                }
                SetErrorInfo(0, nullptr);
            }
        });
    }
    test_support::progress_mark body("test body");
    body.at("waits for the callers to end");
    for (std::thread& thread : threads) thread.join();
    body.at("waits for the unload check to end");
    done.store(true, std::memory_order_release);
    unloader.join();

    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    EXPECT_EQ(rpc.calls().size(), static_cast<std::size_t>(callers * calls_per_caller)) << "one command per call";
    EXPECT_EQ(can_unload_now(), S_OK) << "the live count is back to 0";
    EXPECT_EQ(test_support::FakeRpcClient::live_objects(), 0) << "every RPC factory was given back";
    EXPECT_EQ(phases_released.load(), calls_per_caller / calls_per_phase) << "nothing was alive between phases";
    EXPECT_GE(rpc.activations(), calls_per_caller / calls_per_phase) << "every phase filled the emptied cache again";
    std::cout << "[          ] DllCanUnloadNow answered S_OK " << unload_answers_ok.load()
              << " times; the RPC client was "
              << "activated " << rpc.activations() << " times\n";
}

}  // namespace
}  // namespace abi_tests
