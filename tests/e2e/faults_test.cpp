// Failures anywhere along the chain, each reaching the caller with the HRESULT and message that
// the component gives: no service, a service that dies mid-call, faults that the service is
// told to make, and a service that does not serve the caller's user.
#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "elapsed.h"
#include "roapi.h"
#include "rpc_status.h"
#include "expect_outcome.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

using test_support::call_failed;
using test_support::server_unavailable;
using test_support::since;

// The arguments each operation is called with when only its failure matters.
arguments ordinary_arguments(op o) {
    // Keys and packages the service accepts when no fault is set, so that a failure comes from the
    // fault and not from the argument. The default covers SetLaunched, which takes the flag, and
    // the operations without arguments.
    switch (o) {
        case op::SetKey: return with_text(u"Fault.Key");
        case op::IsKeySkipped: return with_text(u"OobeWelcomePage");
        case op::IsPackageInstalled: return with_text(u"Contoso.Notes_8wekyb3d8bbwe");
        case op::LaunchUsingParameter: return with_text(u"--fault");
        case op::SendPackageCatalogEvent: return catalog_event(u"Contoso.Notes_8wekyb3d8bbwe", u"/apps/notes", u"");
        default: return with_flag(true);
    }
}

// A way to be without a service. The arrangement is a plain function pointer, which lambdas
// without captures convert to, so the table can be constexpr.
struct absence {
    const char* row;
    void (*arrange)(private_world&);
};

// The order matters: both rows use the same world, and the first is true only while no service has
// run in it.
constexpr absence absences[] = {
    {"no service ever started", [](private_world&) {}},
    {"the endpoint of a killed service left behind",
     [](private_world& w) {
         // The service has to run first, as only a started one can leave its endpoint behind when
         // it is killed.
         w.start_service();
         w.stop_service(ending::crash);
     }},
};

// Tries every operation both ways under each absence. An endpoint without a process behind it must
// look the same to the caller as no endpoint at all: server_unavailable, with some message.
TEST_F(ChainTest, NoServiceFailsEveryCallAtOnce) {
    for (const absence& a : absences) {
        a.arrange(world());
        // Starts afresh for each absence and is only recorded; the limit is checked per call.
        std::chrono::microseconds slowest{0};
        for (const way w : {way::blocking, way::twin}) {
            for (const op o : all_operations()) {
                const auto start = clock_type::now();
                const call_result got = call(statics(), o, w, ordinary_arguments(o));
                const auto took = clock_type::now() - start;
                slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::microseconds>(took));
                const std::string row = std::string(a.row) + ", " + name_of(o);
                expect_outcome(got, w, server_unavailable, "", u"", row);
                // The limit applies to each call, so one slow operation cannot hide among quick
                // ones.
                EXPECT_LT(took, 250ms) << row << " (" << name_of(w) << "): a missing service is no reason to wait";
            }
        }
        RecordProperty(std::string("slowest_us, ") + a.row, std::to_string(slowest.count()));
    }
}

// Kills the service while it holds a command, so the caller loses a connection that was already in
// use. Hence call_failed here, where a service that was never reached gives server_unavailable.
TEST_F(ChainTest, ServiceKilledMidCallFailsTheCall) {
    for (const way w : {way::blocking, way::twin}) {
        // Command 22 is GetVersion. Held for 10 seconds, it cannot be answered within the 2
        // seconds allowed below, so only the kill can end the call in time.
        world().start_service({"--fault", "22=delay:10000"});
        // Counted before the call starts, so that one more line means this command has arrived.
        const std::size_t handled_before = world().journal_lines().size();
        const auto start = clock_type::now();
        // The call blocks, so it runs on a thread of its own while this one kills the service. If
        // an ASSERT leaves the test early, the future's destructor still waits for the call, which
        // keeps the captured fixture alive for it.
        auto pending = std::async(std::launch::async, [this, w] {
            call_result got = call(statics(), op::GetVersion, w);
            // Clears the error information of this thread before it ends; got already holds what
            // the checks need.
            SetErrorInfo(0, nullptr);
            return got;
        });
        // Kills the service once it holds the command.
        while (world().journal_lines().size() == handled_before && since(start) < 3s) std::this_thread::sleep_for(1ms);
        // The loop above also ends after 3 seconds, so this tells an arrival from a timeout.
        // Killing the service earlier would test a missing service instead.
        ASSERT_EQ(world().journal_lines().size(), handled_before + 1) << name_of(w) << ": the command never arrived";
        world().stop_service(ending::crash);
        const auto killed = clock_type::now();
        // Bounded, because get() alone would wait for as long as the call does and could not
        // report a caller that is stuck.
        ASSERT_EQ(pending.wait_for(2s), std::future_status::ready) << name_of(w) << ": the caller still waits";
        RecordProperty(std::string("noticed_after_kill_ms, ") + name_of(w), std::to_string(since(killed).count()));
        expect_outcome(pending.get(), w, call_failed, "", u"", "service killed mid-call");
        EXPECT_LT(since(start), 2s) << name_of(w);
    }
}

// One fault as the caller sees it. expect_outcome reads answer only when hr is a success and
// message only when it is a failure, so the other stays empty.
struct injected {
    const char* row;
    op operation;
    HRESULT hr;
    std::string_view answer;
    std::u16string_view message;  // empty for the RPC client's own failures, whose text is its own
};

// One service, told to misbehave per command; every operation meets one fault.
constexpr const char* call_timeout_ms = "200";
const std::vector<std::string> faults = {
    "--fault", "0=code:0x20000002", "--fault", "2=code:-1",         "--fault", "4=code:0x2000000A",
    "--fault", "8=code:0x80004005", "--fault", "3=code:0x20000000", "--fault", "5=code:0x20000003",
    "--fault", "6=code:0x20000004", "--fault", "10=malformed",      "--fault", "13=malformed",
    "--fault", "7=malformed",       "--fault", "17=malformed",      "--fault", "20=code:0x20000001",
    "--fault", "21=drop",           "--fault", "22=delay:3000",     "--fault", "11=delay:50",
};
constexpr injected injected_faults[] = {
    {"a named code", op::GetWindowsLockdownMode, E_FAIL, "", u"InternalError"},
    {"code -1", op::GetRegistrationState, E_FAIL, "", u"-1"},
    {"a code just past the named ones", op::HasBeenInSMode, E_FAIL, "", u"536870922"},
    {"a code just before the named ones", op::SetKey, E_FAIL, "", u"536870912"},
    {"a code that looks like an HRESULT", op::IsCopied, E_FAIL, "", u"-2147467259"},
    {"the service's own parse failure", op::IsKeySkipped, E_FAIL, "", u"FailedToParseJsonError"},
    {"package not installed, whatever the profile says", op::IsPackageInstalled, E_FAIL, "",
     u"PackageNotInstalledError"},
    {"a malformed response", op::GetStartingPoint, E_FAIL, "", u"FailedToParseJsonError"},
    {"a malformed response to the launched flag", op::SetLaunched, E_FAIL, "", u"FailedToParseJsonError"},
    {"a malformed response is no failure for a catalog event", op::SendPackageCatalogEvent, S_OK, "0", u""},
    {"a malformed response to a launch", op::Launch, E_FAIL, "", u"FailedToParseJsonError"},
    {"a malformed response to a launch with a parameter", op::LaunchUsingParameter, E_FAIL, "",
     u"FailedToParseJsonError"},
    {"function not found", op::GetSubscriptions, E_FAIL, "", u"FunctionNotFoundError"},
    {"a dropped connection", op::GetSleepState, call_failed, "", u""},
    {"no answer within the client's timeout", op::GetVersion, call_failed, "", u""},
    {"an answer late but within the timeout", op::IsLaunched, S_OK, "false", u""},
};

TEST_F(ChainTest, InjectedFaultsReachTheCaller) {
    set_setting("ZV_RPC_TIMEOUT_MS", call_timeout_ms);
    world().start_service(faults);
    for (const way w : {way::blocking, way::twin}) {
        for (const injected& row : injected_faults) {
            const auto start = clock_type::now();
            const call_result got = call(statics(), row.operation, w, ordinary_arguments(row.operation));
            const auto took = since(start);
            expect_outcome(got, w, row.hr, row.answer, row.message,
                           std::string(row.row) + ", " + name_of(row.operation));
            EXPECT_LT(took, 1s) << row.row << " (" << name_of(w) << "): took " << took.count() << " ms";
        }
    }
}

using errors_statics = sdk::ISystemPropertiesServiceNativeErrorsExStatics;

// Pairs a code with the property that publishes its name, held as a pointer to the getter so that
// the test can loop over them.
struct named_code {
    const char* code;
    op operation;
    HRESULT (STDMETHODCALLTYPE errors_statics::*name)(HSTRING*);
};

// Each code has an operation to itself, so one service can carry all nine faults at once; using an
// operation twice would give one command id two faults.
constexpr named_code named_codes[] = {
    {"0x20000001", op::GetWindowsLockdownMode, &errors_statics::get_FunctionNotFoundError},
    {"0x20000002", op::GetRegistrationState, &errors_statics::get_InternalError},
    {"0x20000003", op::SetKey, &errors_statics::get_FailedToParseJsonError},
    {"0x20000004", op::HasBeenInSMode, &errors_statics::get_PackageNotInstalledError},
    {"0x20000005", op::IsKeySkipped, &errors_statics::get_ClientImpersonationFailedError},
    {"0x20000006", op::IsPackageInstalled, &errors_statics::get_AppPackageEventNotSupportedError},
    {"0x20000007", op::SendPackageCatalogEvent, &errors_statics::get_AppPackageEventCommandNotSupportedError},
    {"0x20000008", op::IsCopied, &errors_statics::get_FailedToPersistRequestError},
    {"0x20000009", op::GetStartingPoint, &errors_statics::get_DuplicateAppPackageEventError},
};

// The expected names are not written here but read from the errors class, which ties what that
// class publishes to what a failing call really delivers.
TEST_F(ChainTest, ServiceCodesArriveAsThePublishedErrorNames) {
    std::vector<std::string> options;
    for (const named_code& row : named_codes) {
        options.push_back("--fault");
        // SetKey with 0x20000003, for example, becomes "3=code:0x20000003".
        options.push_back(std::to_string(command_id_of(row.operation)) + "=code:" + row.code);
    }
    world().start_service(options);

    const comkit::hstring class_name(
        RuntimeClass_Zv_Vorlik_Client_SDKs_SystemPropertiesNativeSDK_SystemPropertiesServiceNativeErrorsEx);
    comkit::com_ptr<errors_statics> names;
    // Fatal, since names is dereferenced for every row below.
    ASSERT_EQ(RoGetActivationFactory(class_name.get(), comkit::iid_of<errors_statics>(), names.put_void()), S_OK);
    for (const named_code& row : named_codes) {
        comkit::hstring published;
        // A fresh string for each row receives the getter's result, and it lives until both calls
        // have been compared with its view.
        ASSERT_EQ(((*names.get()).*row.name)(published.put()), S_OK) << row.code;
        for (const way w : {way::blocking, way::twin}) {
            const call_result got = call(statics(), row.operation, w, ordinary_arguments(row.operation));
            expect_outcome(got, w, E_FAIL, "", published.view(), std::string("code ") + row.code);
        }
    }
}

// The refusal must hold for every operation and both ways, since a single one let through would
// act for a user who is not served.
TEST_F(ChainTest, CallerOfAUserTheServiceDoesNotServeIsRefused) {
    world().start_service(serving_another_user_only());
    for (const way w : {way::blocking, way::twin}) {
        for (const op o : all_operations()) {
            const call_result got = call(statics(), o, w, ordinary_arguments(o));
            expect_outcome(got, w, E_FAIL, "", u"ClientImpersonationFailedError", name_of(o));
        }
    }
    // An error at the caller does not prove that nothing was done; the empty journal shows that
    // the refusal came before any command was handled.
    EXPECT_TRUE(world().journal_lines().empty()) << "the service handled a command of a user it does not serve";
}

}  // namespace
}  // namespace e2e
