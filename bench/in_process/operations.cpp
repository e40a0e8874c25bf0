#include "operations.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "comkit/com_ptr.h"
#include "floors.h"
#include "winstring.h"

namespace bench {
namespace {

namespace sdk = ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK;
using ABI::Windows::Foundation::IAsyncOperation;

// The overload is picked by the result's type: strings and the one interface result are released,
// while enums, integers and booleans fall to the empty template below. A new result type that owns
// something needs its own overload here, or every iteration leaks it.
void give_back(HSTRING text) { WindowsDeleteString(text); }
void give_back(sdk::IGetSubscriptionsResponseEx* object) {
    if (object) object->Release();
}
template <typename T>
void give_back(T) {}

// The twin returns a finished operation; the application reads it and lets it go.
template <typename T, typename Start>
void run_twin(Start&& start) {
    // The pointer releases the operation when the function returns, so that release is part of the
    // time measured for the twin.
    comkit::com_ptr<IAsyncOperation<T>> running;
    check(start(running.put()), "starting the twin");
    // T is the type the operation is declared with, not always the one it writes. The rows say
    // bool and GetSubscriptionsResponseEx here, where the blocking calls take a boolean and an
    // interface pointer, so the slot's type has to come from the operation itself.
    typename IAsyncOperation<T>::abi_type results{};
    // Nothing waits and no completion handler is set before this, so an operation that had not
    // finished would fail here and end the run.
    check(running->GetResults(&results), "GetResults");
    benchmark::DoNotOptimize(results);
    give_back(results);
}

// R must be named by the row: the lambdas take auto*, so the type of the out parameter follows
// from &result and nothing else fixes it. The result starts zeroed and is given back only after
// DoNotOptimize has used it.
template <typename R, typename Call>
void run_blocking(Call&& call) {
    R result{};
    check(call(&result), "the blocking member");
    benchmark::DoNotOptimize(result);
    give_back(result);
}

using floors::writer;

void empty_request(writer& out) {
    out.StartObject();
    out.EndObject(0);
}

// Writes the request, parses the response and reads `member` of "result" ("result" itself when
// `member` is empty; the response object's own "result" when `own` is set).
template <typename Write>
void floor_call(std::u16string_view response, std::u16string_view member, Write&& write, bool own = false) {
    // Taking the size makes the request text count as used, so the compiler cannot drop the
    // writing.
    benchmark::DoNotOptimize(floors::write_request(write).size());
    // All reading happens inside the callback because the document and its values are gone once
    // parse_response returns.
    floors::parse_response(response, [&](const floors::document& parsed) {
        const floors::value* read = own ? floors::member_of(parsed, u"result") : floors::result_member(parsed, member);
        // check does not return on a failure code, so `read` is not null below. A misspelt member
        // name therefore stops the run at the first floor call instead of timing a lookup that
        // finds nothing.
        if (!read) check(E_FAIL, "the floor's read");
        // At most one of the three tests holds. A number is read as a double whatever its JSON
        // form, so 2 is read as 2.0; an object, as in GetSubscriptions, matches none and only its
        // pointer is kept.
        if (read->IsBool()) benchmark::DoNotOptimize(read->GetBool());
        if (read->IsNumber()) benchmark::DoNotOptimize(read->GetDouble());
        if (read->IsString()) benchmark::DoNotOptimize(read->GetString());
        benchmark::DoNotOptimize(read);
    });
}

// The response is a parameter and not taken from the row, because a benchmark may pass a longer
// one, as the ignored-member runs of IsCopied do.
void floor_of_query(std::u16string_view response, std::u16string_view member) {
    floor_call(response, member, empty_request);
}

// The key arrives as a literal and turns into a view that ends before the terminator: u"keyName"
// is an array of 8 units but a key of 7.
template <std::size_t N>
void floor_of_keyed(const call_arguments& arguments, std::u16string_view response, const char16_t (&key)[N],
                    std::u16string_view member) {
    // With the key keyName and the units abc, this writes {"keyName":"abc"}. The text comes from
    // `units`, so the floor never touches the HSTRING.
    floor_call(response, member, [&](writer& out) {
        out.StartObject();
        floors::string_member(out, key, arguments.units);
        out.EndObject(1);
    });
}

// The calls and the floor of SendPackageCatalogEvent share these two values, so both sides deal
// with the same request.
constexpr sdk::PackageCatalogEventNative kEvent = sdk::PackageCatalogEventNative_Installed;
constexpr sdk::PackageCatalogEventActionNative kAction = sdk::PackageCatalogEventActionNative_Launch;

const operation kOperations[] = {
    {"GetWindowsLockdownMode", u"{\"result\":{\"sMode\":1}}",
     [](helper_statics& s, const call_arguments&) {
         run_blocking<sdk::WindowsLockdownModeNative>([&](auto* r) { return s.GetWindowsLockdownMode(r); });
     },
     [](helper_statics& s, const call_arguments&) {
         run_twin<sdk::WindowsLockdownModeNative>([&](auto** o) { return s.GetWindowsLockdownModeAsync(o); });
     },
     [](const call_arguments&, std::u16string_view response) { floor_of_query(response, u"sMode"); }},
    {"IsCopied", u"{\"result\":{\"copied\":true}}",
     [](helper_statics& s, const call_arguments&) { run_blocking<boolean>([&](auto* r) { return s.IsCopied(r); }); },
     [](helper_statics& s, const call_arguments&) { run_twin<bool>([&](auto** o) { return s.IsCopiedAsync(o); }); },
     [](const call_arguments&, std::u16string_view response) { floor_of_query(response, u"copied"); }},
    {"HasBeenInSMode", u"{\"result\":{\"hasBeenInSMode\":false}}",
     [](helper_statics& s, const call_arguments&) {
         run_blocking<boolean>([&](auto* r) { return s.HasBeenInSMode(r); });
     },
     [](helper_statics& s, const call_arguments&) {
         run_twin<bool>([&](auto** o) { return s.HasBeenInSModeAsync(o); });
     },
     [](const call_arguments&, std::u16string_view response) { floor_of_query(response, u"hasBeenInSMode"); }},
    {"GetRegistrationState", u"{\"result\":{\"registrationState\":2}}",
     [](helper_statics& s, const call_arguments&) {
         run_blocking<sdk::RegistrationStateNative>([&](auto* r) { return s.GetRegistrationState(r); });
     },
     [](helper_statics& s, const call_arguments&) {
         run_twin<sdk::RegistrationStateNative>([&](auto** o) { return s.GetRegistrationStateAsync(o); });
     },
     [](const call_arguments&, std::u16string_view response) { floor_of_query(response, u"registrationState"); }},
    {"SetKey", u"{\"result\":{\"setOperationOkay\":true}}",
     [](helper_statics& s, const call_arguments& a) {
         run_blocking<boolean>([&](auto* r) { return s.SetKey(a.text, r); });
     },
     [](helper_statics& s, const call_arguments& a) {
         run_twin<bool>([&](auto** o) { return s.SetKeyAsync(a.text, o); });
     },
     [](const call_arguments& a, std::u16string_view response) {
         floor_of_keyed(a, response, u"keyName", u"setOperationOkay");
     }},
    {"IsKeySkipped", u"{\"result\":{\"skip\":true}}",
     [](helper_statics& s, const call_arguments& a) {
         run_blocking<boolean>([&](auto* r) { return s.IsKeySkipped(a.text, r); });
     },
     [](helper_statics& s, const call_arguments& a) {
         run_twin<bool>([&](auto** o) { return s.IsKeySkippedAsync(a.text, o); });
     },
     [](const call_arguments& a, std::u16string_view response) { floor_of_keyed(a, response, u"keyName", u"skip"); }},
    {"IsPackageInstalled", u"{\"result\":{\"installed\":true}}",
     [](helper_statics& s, const call_arguments& a) {
         // This row also runs with arguments of 10 to 1,000,000 units. Its floor writes the same
         // units, so both sides grow together.
         run_blocking<boolean>([&](auto* r) { return s.IsPackageInstalled(a.text, r); });
     },
     [](helper_statics& s, const call_arguments& a) {
         run_twin<bool>([&](auto** o) { return s.IsPackageInstalledAsync(a.text, o); });
     },
     [](const call_arguments& a, std::u16string_view response) {
         floor_of_keyed(a, response, u"packageFamilyName", u"installed");
     }},
    {"GetStartingPoint", u"{\"result\":{\"startingPoint\":2}}",
     [](helper_statics& s, const call_arguments&) {
         run_blocking<sdk::NavroStartingPointNative>([&](auto* r) { return s.GetStartingPoint(r); });
     },
     [](helper_statics& s, const call_arguments&) {
         run_twin<sdk::NavroStartingPointNative>([&](auto** o) { return s.GetStartingPointAsync(o); });
     },
     [](const call_arguments&, std::u16string_view response) { floor_of_query(response, u"startingPoint"); }},
    {"IsLaunched", u"{\"result\":{\"launched\":true}}",
     [](helper_statics& s, const call_arguments&) { run_blocking<boolean>([&](auto* r) { return s.IsLaunched(r); }); },
     [](helper_statics& s, const call_arguments&) { run_twin<bool>([&](auto** o) { return s.IsLaunchedAsync(o); }); },
     [](const call_arguments&, std::u16string_view response) { floor_of_query(response, u"launched"); }},
    {"LaunchUsingParameter", u"{\"result\":{\"launched\":true}}",
     [](helper_statics& s, const call_arguments& a) {
         run_blocking<boolean>([&](auto* r) { return s.LaunchUsingParameter(a.text, r); });
     },
     [](helper_statics& s, const call_arguments& a) {
         run_twin<bool>([&](auto** o) { return s.LaunchUsingParameterAsync(a.text, o); });
     },
     [](const call_arguments& a, std::u16string_view response) {
         floor_of_keyed(a, response, u"parameter", u"launched");
     }},
    {"Launch", u"{\"result\":{\"launched\":true}}",
     [](helper_statics& s, const call_arguments&) { run_blocking<boolean>([&](auto* r) { return s.Launch(r); }); },
     [](helper_statics& s, const call_arguments&) { run_twin<bool>([&](auto** o) { return s.LaunchAsync(o); }); },
     [](const call_arguments&, std::u16string_view response) { floor_of_query(response, u"launched"); }},
    {"SetLaunched", u"{\"result\":1}",
     [](helper_statics& s, const call_arguments&) {
         run_blocking<INT32>([&](auto* r) { return s.SetLaunched(1, r); });
     },
     [](helper_statics& s, const call_arguments&) {
         run_twin<INT32>([&](auto** o) { return s.SetLaunchedAsync(1, o); });
     },
     [](const call_arguments&, std::u16string_view response) {
         // The answer is a bare number under "result" with no member below it, so the floor reads
         // "result" itself. The request is {"launched":true}, which neither floor_of_query nor
         // floor_of_keyed can write.
         floor_call(
             response, u"",
             [](writer& out) {
                 out.StartObject();
                 out.Key(u"launched");
                 out.Bool(true);
                 out.EndObject(1);
             },
             true);
     }},
    {"GetSubscriptions", u"{\"result\":{}}",
     [](helper_statics& s, const call_arguments&) {
         // The result is an interface pointer, released by its own give_back overload after each
         // call.
         run_blocking<sdk::IGetSubscriptionsResponseEx*>([&](auto* r) { return s.GetSubscriptions(r); });
     },
     [](helper_statics& s, const call_arguments&) {
         run_twin<sdk::GetSubscriptionsResponseEx>([&](auto** o) { return s.GetSubscriptionsAsync(o); });
     },
     [](const call_arguments&, std::u16string_view response) { floor_of_query(response, u""); }},
    {"GetSleepState", u"{\"result\":{\"sleepState\":3}}",
     [](helper_statics& s, const call_arguments&) {
         run_blocking<UINT32>([&](auto* r) { return s.GetSleepState(r); });
     },
     [](helper_statics& s, const call_arguments&) {
         run_twin<UINT32>([&](auto** o) { return s.GetSleepStateAsync(o); });
     },
     [](const call_arguments&, std::u16string_view response) { floor_of_query(response, u"sleepState"); }},
    {"GetVersion", u"{\"result\":{\"getVersion\":\"10.0.22631.4460\"}}",
     [](helper_statics& s, const call_arguments&) { run_blocking<HSTRING>([&](auto* r) { return s.GetVersion(r); }); },
     [](helper_statics& s, const call_arguments&) {
         run_twin<HSTRING>([&](auto** o) { return s.GetVersionAsync(o); });
     },
     [](const call_arguments&, std::u16string_view response) { floor_of_query(response, u"getVersion"); }},
    {"SendPackageCatalogEvent", u"{}",
     [](helper_statics& s, const call_arguments& a) {
         // One string fills all three text arguments, and the floor likewise writes `units` three
         // times.
         run_blocking<INT32>(
             [&](auto* r) { return s.SendPackageCatalogEvent(kEvent, kAction, a.text, a.text, a.text, r); });
     },
     [](helper_statics& s, const call_arguments& a) {
         run_twin<INT32>(
             [&](auto** o) { return s.SendPackageCatalogEventAsync(kEvent, kAction, a.text, a.text, a.text, o); });
     },
     [](const call_arguments& a, std::u16string_view) {
         // The call stage alone: the response is not parsed.
         benchmark::DoNotOptimize(floors::write_request([&](writer& out) {
                                      // floor_call would not work here: the response {} has no
                                      // "result", so its read would end the run.
                                      out.StartObject();
                                      out.Key(u"catalogEvent");
                                      out.Int(kEvent);
                                      out.Key(u"catalogAction");
                                      out.Int(kAction);
                                      floors::string_member(out, u"packageFamilyName", a.units);
                                      out.Key(u"catalogActionParams");
                                      out.StartObject();
                                      floors::string_member(out, u"path", a.units);
                                      floors::string_member(out, u"arguments", a.units);
                                      // The inner object closes with its two members, path and
                                      // arguments. The outer one closes with four, because
                                      // catalogActionParams counts as a single member however much
                                      // it holds.
                                      out.EndObject(2);
                                      out.EndObject(4);
                                  }).size());
     }},
};

}  // namespace

// The span refers to the static table, so pointers to its rows, such as those kept in bench_case,
// stay valid for the whole run.
std::span<const operation> operations() { return kOperations; }

// Names are compared by content and case. An unknown name aborts, so callers get a valid row and
// have no missing case to handle.
const operation& operation_named(std::string_view name) {
    for (const operation& row : kOperations) {
        if (row.name == name) return row;
    }
    // The precision bounds the output because a string_view need not end in a terminator.
    std::fprintf(stderr, "no operation %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
}

// Runs inside the timed loops, where success costs one test. Any non-negative HRESULT passes,
// S_FALSE included.
void check(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return;
    // The cast prints the code in its usual form; E_FAIL appears as 0x80004005.
    std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
    std::abort();
}

}  // namespace bench
