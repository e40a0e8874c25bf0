/*
 * Gives the fuzz targets their failure report, their leak check and their conversions from input
 * bytes to UTF-16. A check that fails ends in invariant_broken, which does not return, so callers
 * have no error to handle. For the leak check a target takes live_counts::now(), runs its input,
 * lets go of its references and passes the earlier counts to require_no_leak, which demands exact
 * equality: a count that fell is reported like one that rose.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "comkit/implements.h"
#include "platform_testing.h"
#include "text_of.h"

// Defined by the fake RPC client's library; null in targets that do not link it.
extern "C" __attribute__((weak)) std::int64_t FakeRpcClient_LiveObjects();

namespace fuzzing {

live_counts live_counts::now() {
    SetErrorInfo(0, nullptr);
    // The weak function's address is null when no linked library defines it; the count is then 0
    // both before and after.
    return {PlatformTest_LiveStrings(), PlatformTest_LiveObjects(), comkit::module_object_count.load(),
            FakeRpcClient_LiveObjects ? FakeRpcClient_LiveObjects() : 0};
}

void invariant_broken(const std::string& what) {
    std::fprintf(stderr, "\n==== invariant broken: %s\n", what.c_str());
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

void require_no_leak(const live_counts& before, const char* where) {
    const live_counts after = live_counts::now();
    if (after == before) return;
    invariant_broken(std::string(where) + ": live counts moved (strings " + std::to_string(before.strings) + " -> " +
                     std::to_string(after.strings) + ", platform objects " + std::to_string(before.platform_objects) +
                     " -> " + std::to_string(after.platform_objects) + ", module objects " +
                     std::to_string(before.module_objects) + " -> " + std::to_string(after.module_objects) +
                     ", fake RPC objects " + std::to_string(before.fake_rpc_objects) + " -> " +
                     std::to_string(after.fake_rpc_objects) + ")");
}

std::u16string units_of(const std::uint8_t* data, std::size_t size) {
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The low byte comes first: 3D D8 gives 0xD83D, a lone high surrogate, which is kept as it
        // is.
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    return units;
}

std::u16string from_utf8(const std::uint8_t* data, std::size_t size) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty input is answered before the
    // call.
    if (size == 0) return {};
    const auto bytes = reinterpret_cast<const char*>(data);
    const int length = static_cast<int>(size);
    const int needed = MultiByteToWideChar(CP_UTF8, 0, bytes, length, nullptr, 0);
    require(needed > 0, "UTF-8 without flags always converts");
    std::u16string text(static_cast<std::size_t>(needed), u'\0');
    require(MultiByteToWideChar(CP_UTF8, 0, bytes, length, text.data(), needed) == needed,
            "UTF-8 converts to the length it announced");
    return text;
}

std::string printable(std::u16string_view text) { return test_support::printable(text); }
std::string hex(HRESULT hr) { return test_support::hex(hr); }

void join_multithreaded_apartment() {
    // The cookie doubles as the mark that the process has joined, so repeated calls do nothing.
    static CO_MTA_USAGE_COOKIE cookie = nullptr;
    if (!cookie) require(CoIncrementMTAUsage(&cookie) == S_OK, "the process joins the multithreaded apartment");
}

}  // namespace fuzzing
