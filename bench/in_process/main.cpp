// In-process benchmarks: every operation, blocking and through its twin, called by slot on the
// component loaded as an application loads it, with the lean RPC client; beside each, its floor.
// Counters: ratio (the call's time over its floor's, the median of rounds that alternate the two
// on the same thread), allocs (heap allocations per call), activations (RoGetActivationFactory
// calls while the benchmark ran, after the first exchange: must be 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "comkit/com_ptr.h"
#include "comkit/hstring.h"
#include "counting.h"
#include "lean_rpc_client.h"
#include "operations.h"
#include "roapi.h"

namespace bench {
namespace {

using clock_type = std::chrono::steady_clock;

helper_statics* g_statics = nullptr;

// Alternates rounds of the call and of its floor on this thread; the median of their ratios.
template <typename Call, typename Floor>
double ratio_to_floor(Call&& call, Floor&& floor, std::int64_t iterations) {
    const std::int64_t per_round = std::clamp<std::int64_t>(iterations / 10, 1, 1 << 20);
    std::array<double, 5> ratios{};
    for (double& ratio : ratios) {
        const auto start = clock_type::now();
        for (std::int64_t at = 0; at < per_round; ++at) call();
        const auto middle = clock_type::now();
        for (std::int64_t at = 0; at < per_round; ++at) floor();
        const auto end = clock_type::now();
        ratio = std::chrono::duration<double>(middle - start).count() /
                std::max(std::chrono::duration<double>(end - middle).count(), 1e-9);
    }
    std::nth_element(ratios.begin(), ratios.begin() + 2, ratios.end());
    return ratios[2];
}

struct bench_case {
    const operation* row;
    bool twin;
    std::u16string_view response;
    call_arguments arguments;
};

void measure_call(benchmark::State& state, bench_case c) {
    answer_with(c.response);
    // Each thread passes its own string, as callers on different threads do: sharing one would
    // measure the contention on its reference count.
    const comkit::hstring argument(c.arguments.units);
    c.arguments.text = argument.get();
    auto call = [&] { (c.twin ? c.row->twin : c.row->blocking)(*g_statics, c.arguments); };
    auto floor = [&] { c.row->floor(c.arguments, c.response); };
    call();
    const std::uint64_t activations = activation_calls();
    const std::uint64_t allocations = allocations_on_this_thread();
    for (auto _ : state) call();
    const double per_call =
        static_cast<double>(allocations_on_this_thread() - allocations) / static_cast<double>(state.iterations());
    const auto activated = static_cast<double>(activation_calls() - activations);
    state.counters["allocs"] = benchmark::Counter(per_call, benchmark::Counter::kAvgThreads);
    state.counters["activations"] = benchmark::Counter(activated, benchmark::Counter::kAvgThreads);
    state.counters["ratio"] =
        benchmark::Counter(ratio_to_floor(call, floor, state.iterations()), benchmark::Counter::kAvgThreads);
    state.SetItemsProcessed(state.iterations());
}

void measure_floor(benchmark::State& state, bench_case c) {
    const std::uint64_t allocations = allocations_on_this_thread();
    for (auto _ : state) c.row->floor(c.arguments, c.response);
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(allocations_on_this_thread() - allocations) / static_cast<double>(state.iterations()),
        benchmark::Counter::kAvgThreads);
    state.SetItemsProcessed(state.iterations());
}

// A response whose "result" comes first, followed by `count` members that no operation reads.
std::u16string response_with_ignored_members(std::size_t count) {
    std::u16string text = u"{\"result\":{\"copied\":true}";
    for (std::size_t at = 0; at < count; ++at) {
        text += u",\"m";
        for (const char digit : std::to_string(at)) text += static_cast<char16_t>(digit);
        text += u"\":0";
    }
    text += u'}';
    return text;
}

struct growth_inputs {
    std::vector<std::u16string> argument_units;
    std::vector<std::u16string> responses;
};

constexpr std::size_t kGrowth[] = {10, 1000, 100000, 1000000};
constexpr int kThreads[] = {1, 2, 4, 8, 16};

void register_all(const call_arguments& arguments, growth_inputs& growth) {
    for (const operation& row : operations()) {
        for (const bool twin : {false, true}) {
            const std::string name = std::string(twin ? "twin/" : "call/") + row.name;
            auto* b = benchmark::RegisterBenchmark(name.c_str(), measure_call,
                                                   bench_case{&row, twin, row.response, arguments});
            for (const int threads : kThreads) b->Threads(threads);
            b->UseRealTime();
        }
        auto* b = benchmark::RegisterBenchmark((std::string("floor/") + row.name).c_str(), measure_floor,
                                               bench_case{&row, false, row.response, arguments});
        for (const int threads : kThreads) b->Threads(threads);
        b->UseRealTime();
    }
    const operation& keyed = operation_named("IsPackageInstalled");
    const operation& query = operation_named("IsCopied");
    for (std::size_t at = 0; at < std::size(kGrowth); ++at) {
        const std::string units = std::to_string(kGrowth[at]);
        const call_arguments grown{nullptr, growth.argument_units[at]};
        benchmark::RegisterBenchmark(("argument/IsPackageInstalled/" + units).c_str(), measure_call,
                                     bench_case{&keyed, false, keyed.response, grown})
            ->UseRealTime();
        benchmark::RegisterBenchmark(("floor/argument/IsPackageInstalled/" + units).c_str(), measure_floor,
                                     bench_case{&keyed, false, keyed.response, grown})
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ignored/IsCopied/" + units).c_str(), measure_call,
                                     bench_case{&query, false, growth.responses[at], arguments})
            ->UseRealTime();
        benchmark::RegisterBenchmark(("floor/ignored/IsCopied/" + units).c_str(), measure_floor,
                                     bench_case{&query, false, growth.responses[at], arguments})
            ->UseRealTime();
    }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    check(RoInitialize(RO_INIT_MULTITHREADED), "RoInitialize");
    {
        const lean_rpc_client rpc;
        comkit::com_ptr<helper_statics> statics;
        const comkit::hstring helper_class{std::u16string_view(
            RuntimeClass_Zv_Vorlik_Client_SDKs_SystemPropertiesNativeSDK_SystemPropertiesHelperNative)};
        check(RoGetActivationFactory(helper_class.get(), helper_statics::iid, statics.put_void()), "activation");
        g_statics = statics.get();

        // A 30-unit package family name.
        const std::u16string_view units = u"Contoso.Notes_8wekyb3d8bbwe.v1";
        const comkit::hstring argument(units);
        const call_arguments arguments{argument.get(), units};
        growth_inputs growth;
        for (const std::size_t size : kGrowth) {
            growth.argument_units.emplace_back(size, u'p');
            growth.responses.push_back(response_with_ignored_members(size));
        }
        // The first exchange of each operation fills the component's factory cache.
        for (const operation& row : operations()) {
            answer_with(row.response);
            row.blocking(*g_statics, arguments);
        }
        register_all(arguments, growth);

        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_statics = nullptr;
    }
    RoUninitialize();
    return 0;
}
