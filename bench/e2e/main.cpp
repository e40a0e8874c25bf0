// End-to-end benchmarks: the component activated by class name and the real RPC client, talking
// to the simulated service in its own process; beside each, the socket floors with the same
// frames (socket_floor.h). Counters: ratio is the call's time over the kept-connection floor's,
// ratio_connecting over the connect-per-call floor's; each the median of five rounds that
// alternate the two on the same thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "chain_call.h"
#include "comkit/com_ptr.h"
#include "comkit/hstring.h"
#include "wire/frame.h"
#include "roapi.h"
#include "service_child.h"
#include "socket_floor.h"
#include "wire/command_catalog.h"

namespace bench {
namespace {

using clock_type = std::chrono::steady_clock;

constexpr std::uint32_t is_package_installed_command = sysprops::wire::command_id::IsPackageInstalled;
// Counted in UTF-16 units, so the name alone takes 2,000,000 bytes in memory.
constexpr std::size_t large_argument_units = 1000000;
// The largest count is bound to the floor server's size: in measure_call a thread can hold its
// kept connection and a fresh one at once, so 16 threads occupy up to 32 of the 40 serving
// threads.
constexpr int kThreads[] = {1, 4, 16};

// Alternates rounds of `call` and `floor` on this thread; the median of their time ratios.
double ratio_to(const std::function<void()>& call, const std::function<void()>& floor, std::int64_t iterations) {
    // A round is a tenth of the timed iterations, at least 1 and at most 10000: 5 iterations give
    // 1 call, 500 give 50, and 1000000 give 10000. The cap keeps the extra work at 50000 calls a
    // side.
    const std::int64_t per_round = std::clamp<std::int64_t>(iterations / 10, 1, 10000);
    std::array<double, 5> ratios{};
    for (double& ratio : ratios) {
        const auto start = clock_type::now();
        for (std::int64_t i = 0; i < per_round; ++i) call();
        const auto middle = clock_type::now();
        for (std::int64_t i = 0; i < per_round; ++i) floor();
        const auto end = clock_type::now();
        // The floor's time is raised to at least a nanosecond, so a round too short for the clock
        // cannot divide by zero.
        ratio = std::chrono::duration<double>(middle - start).count() /
                std::max(std::chrono::duration<double>(end - middle).count(), 1e-9);
    }
    // Only the middle element has to be in its sorted place. Ratios of 1.2, 1.1, 9.0, 1.3 and 1.2
    // give 1.2, so one disturbed round does not move the result.
    std::nth_element(ratios.begin(), ratios.begin() + 2, ratios.end());
    return ratios[2];
}

// One case: the call, and the request frame that the floors send for it.
struct exchange_case {
    std::function<void()> call;
    std::vector<std::byte> request_frame;
    // When false, only the kept-connection ratio is measured and ratio_connecting is left out of
    // the report.
    bool against_connecting = true;
};

// Set once in main before the benchmarks run and only read afterwards, so the benchmark threads
// need no lock. It points at a local of main.
const socket_floor* g_floor = nullptr;

void measure_call(benchmark::State& state, const exchange_case* c) {
    c->call();  // this thread's connection is made before timing
    for (auto _ : state) c->call();
    const auto kept = [c] { g_floor->call_kept(c->request_frame); };
    state.counters["ratio"] =
        benchmark::Counter(ratio_to(c->call, kept, state.iterations()), benchmark::Counter::kAvgThreads);
    if (c->against_connecting) {
        const auto connecting = [c] { g_floor->call_connecting(c->request_frame); };
        state.counters["ratio_connecting"] =
            benchmark::Counter(ratio_to(c->call, connecting, state.iterations()), benchmark::Counter::kAvgThreads);
    }
    state.SetItemsProcessed(state.iterations());
}

// Times the floor alone with the case's frame, so its absolute time stands in the report beside
// the call's; the case's call is not used.
void measure_floor(benchmark::State& state, const exchange_case* c, bool connecting) {
    for (auto _ : state) {
        if (connecting) {
            g_floor->call_connecting(c->request_frame);
        } else {
            g_floor->call_kept(c->request_frame);
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The service's world: a temp folder with the runtime folder and a copy of the sample profile.
class service_world {
public:
    service_world() {
        char folder[] = "/tmp/zv-bench-XXXXXX";
        if (!::mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
        root = folder;
        const std::string profile = root + "/device.json";
        std::filesystem::copy_file(test_support::binary_folder() + "/profiles/sample-device.json", profile);
        ::setenv("ZV_RPC_RUNTIME_DIR", (root + "/run").c_str(), 1);
        m_service = test_support::start_service({"--profile", profile, "--runtime-dir", root + "/run"});
    }
    ~service_world() {
        m_service.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string root;

private:
    std::unique_ptr<test_support::service_child> m_service;
};

// The 28-unit piece is appended 35715 times, which gives 1000020 units, and the last 20 are cut
// off.
std::u16string large_name() {
    std::u16string name;
    const std::u16string_view piece = u"Contoso.Notes_8wekyb3d8bbwe.";
    while (name.size() < large_argument_units) name += piece;
    name.resize(large_argument_units);
    return name;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) try {
    using namespace bench;
    benchmark::Initialize(&argc, argv);
    service_world world;
    check(RoInitialize(RO_INIT_MULTITHREADED), "RoInitialize");

    comkit::com_ptr<rpc_statics> rpc;
    check(RoGetActivationFactory(comkit::hstring(RuntimeClass_ZVRpcClient_Native_RpcClient).get(), rpc_statics::iid,
                                 rpc.put_void()),
          "activation of the RPC client");
    const comkit::hstring endpoint_text(endpoint), service_text(service), empty_request(u"{}");
    const std::u16string name = large_name();
    const std::u16string large_request = u"{\"packageFamilyName\":\"" + name + u"\"}";
    const comkit::hstring large_request_text(large_request), name_text(name);

    // The service's answers, which the floor then gives with frames of the same size.
    std::map<std::uint32_t, std::vector<std::byte>> answers;
    auto send = [&](std::uint32_t command, const comkit::hstring& request) {
        comkit::hstring response;
        INT32 code = 0;
        check(rpc->SendCommand(endpoint_text.get(), service_text.get(), command, request.get(), response.put(), &code),
              "SendCommand");
        if (code != 0) throw std::runtime_error("the service answered code " + std::to_string(code));
        return std::u16string(response.view());
    };
    answers[is_copied_command] = zvrpc::encode_response(0, send(is_copied_command, empty_request));
    answers[is_package_installed_command] =
        zvrpc::encode_response(0, send(is_package_installed_command, large_request_text));
    // Forked while this process has no thread but its own.
    const socket_floor floor(world.root + "/floor.sock", answers);
    g_floor = &floor;

    comkit::com_ptr<helper_statics> helper;
    check(RoGetActivationFactory(
              comkit::hstring(RuntimeClass_Zv_Vorlik_Client_SDKs_SystemPropertiesNativeSDK_SystemPropertiesHelperNative)
                  .get(),
              helper_statics::iid, helper.put_void()),
          "activation of the component");

    const auto small_frame = zvrpc::encode_request(is_copied_command, endpoint, service, u"{}");
    const auto large_frame = zvrpc::encode_request(is_package_installed_command, endpoint, service, large_request);
    const exchange_case is_copied{[&] {
                                      boolean result = false;
                                      check(helper->IsCopied(&result), "IsCopied");
                                  },
                                  small_frame};
    const exchange_case send_command{[&] { send(is_copied_command, empty_request); }, small_frame};
    const exchange_case large_argument{[&] {
                                           boolean result = false;
                                           check(helper->IsPackageInstalled(name_text.get(), &result),
                                                 "IsPackageInstalled");
                                       },
                                       large_frame, false};
    const exchange_case large_send{[&] { send(is_package_installed_command, large_request_text); }, large_frame, false};

    for (const int threads : kThreads) {
        benchmark::RegisterBenchmark("e2e/IsCopied", measure_call, &is_copied)->Threads(threads)->UseRealTime();
        benchmark::RegisterBenchmark("e2e/SendCommand/IsCopied", measure_call, &send_command)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("floor/kept/IsCopied", measure_floor, &is_copied, false)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("floor/connecting/IsCopied", measure_floor, &is_copied, true)
            ->Threads(threads)
            ->UseRealTime();
    }
    const std::string units = "/" + std::to_string(large_argument_units);
    benchmark::RegisterBenchmark(("e2e/argument/IsPackageInstalled" + units).c_str(), measure_call, &large_argument)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("e2e/argument/SendCommand" + units).c_str(), measure_call, &large_send)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("floor/kept/argument" + units).c_str(), measure_floor, &large_argument, false)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    helper.reset();
    rpc.reset();
    RoUninitialize();
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "e2e_bench: %s\n", e.what());
    return 1;
}
