// Each operation: the command it sends, the request it writes and what it makes of the answer.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "component_test.h"
#include "operations/operations.h"

namespace component_tests {
namespace {

namespace ops = sysprops::operations;
using test_support::FakeRpcClient;

// One FakeRpcClient at a time: a test makes its own, or one per row.
class Operations : public ComponentTest {
protected:
    arguments args;
};

std::u16string result_with(std::u16string_view member, std::u16string_view value) {
    return u"{\"result\":{\"" + std::u16string(member) + u"\":" + std::u16string(value) + u"}}";
}

// One case per operation.
class EachOperation : public Operations, public ::testing::WithParamInterface<operation> {};

std::string operation_name(const ::testing::TestParamInfo<operation>& info) { return info.param.name; }

TEST_P(EachOperation, SendsItsCommandAndRequestOnce) {
    {
        const operation& op = GetParam();
        FakeRpcClient fake;
        fake.answer(0, std::u16string(op.good_response));
        const outcome result = run([&] { op.call(args); });
        EXPECT_EQ(result.hr, S_OK) << op.name << ": " << printable(result.message);
        const auto calls = fake.calls();
        ASSERT_EQ(calls.size(), 1u) << op.name;
        EXPECT_EQ(calls[0].endpoint, u"ZVSysInfoRpcEndpoint") << op.name;
        EXPECT_EQ(calls[0].service, u"SystemPropertiesService") << op.name;
        EXPECT_EQ(calls[0].command_id, op.command) << op.name;
        EXPECT_EQ(canonical(calls[0].request), canonical(op.request))
            << op.name << " sent " << printable(calls[0].request);
    }
}

TEST_P(EachOperation, TwoCallsSendTwoCommands) {
    {
        const operation& op = GetParam();
        FakeRpcClient fake;
        fake.answer_by_default({S_OK, 0, std::u16string(op.good_response), {}});
        run([&] { op.call(args); });
        run([&] { op.call(args); });
        const auto calls = fake.calls();
        ASSERT_EQ(calls.size(), 2u) << op.name;
        EXPECT_EQ(calls[0], calls[1]) << op.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Component, EachOperation, ::testing::ValuesIn(operations), operation_name);

struct folding {
    std::u16string_view number;  // as the service writes it
    std::int64_t expected;
};

constexpr folding lockdown_rows[] = {{u"0", 0}, {u"1", 1},   {u"3", 3},   {u"2", 2},
                                     {u"7", 2}, {u"-1", 2},  {u"1.5", 2}, {u"-0", 0}};
constexpr folding registration_rows[] = {{u"0", 0},  {u"1", 1},  {u"2", 2},    {u"3", 3},
                                         {u"99", 99}, {u"4", 99}, {u"2.5", 99}};
constexpr folding starting_point_rows[] = {{u"0", 0}, {u"1", 1}, {u"2", 2}, {u"3", 3}, {u"4", 0}, {u"-3", 0}};
constexpr folding sleep_rows[] = {
    {u"3", 3},
    {u"2.9", 2},
    {u"-0.5", 0},
    {u"-1", 4294967295},
    {u"-2", 4294967294},
    {u"7.99", 7},
    {u"2147483648", 2147483648},
    {u"4294967295", 2147483648},
    {u"1e10", 2147483648},
    {u"-2147483648", 2147483648},
    {u"2147483647", 2147483647},
};
constexpr folding set_launched_rows[] = {{u"1", 1},   {u"0", 0},    {u"-3", -3},           {u"2.7", 2},
                                         {u"-2.9", -2}, {u"-0.5", 0}, {u"1e10", -2147483648}, {u"-1e10", -2147483648}};

// One case per row of every table: the operation, the member it reads, the number and what it
// must become.
struct fold_case {
    std::string name;
    std::u16string_view member;
    std::int64_t (*read)();
    folding row;
};

std::vector<fold_case> fold_cases() {
    std::vector<fold_case> cases;
    const auto add = [&](const char* table, std::u16string_view member, std::int64_t (*read)(), const auto& rows) {
        for (const folding& row : rows) {
            std::string name = std::string(table) + "_";
            for (const char16_t c : row.number) {
                name += c == u'-' ? std::string("minus") : c == u'.' ? std::string("point") : std::string(1, char(c));
            }
            cases.push_back({name, member, read, row});
        }
    };
    add("LockdownMode", u"sMode", [] { return std::int64_t{ops::GetWindowsLockdownMode()}; }, lockdown_rows);
    add("RegistrationState", u"registrationState", [] { return std::int64_t{ops::GetRegistrationState()}; },
        registration_rows);
    add("StartingPoint", u"startingPoint", [] { return std::int64_t{ops::GetStartingPoint()}; }, starting_point_rows);
    add("SleepState", u"sleepState", [] { return std::int64_t{ops::GetSleepState()}; }, sleep_rows);
    return cases;
}

class EnumeratedStates : public Operations, public ::testing::WithParamInterface<fold_case> {};

TEST_P(EnumeratedStates, FoldTheNumber) {
    const fold_case& c = GetParam();
    FakeRpcClient rpc;
    rpc.answer(0, result_with(c.member, c.row.number));
    std::int64_t value = -12345;
    const outcome result = run([&] { value = c.read(); });
    EXPECT_EQ(result.hr, S_OK) << printable(c.row.number) << ": " << printable(result.message);
    EXPECT_EQ(value, c.row.expected) << printable(c.row.number);
}

INSTANTIATE_TEST_SUITE_P(Component, EnumeratedStates, ::testing::ValuesIn(fold_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(Operations, SetLaunchedTruncatesTheNumberUnderResult) {
    FakeRpcClient rpc;
    for (const folding& row : set_launched_rows) {
        rpc.answer(0, u"{\"result\":" + std::u16string(row.number) + u"}");
        INT32 value = 12345;
        const outcome result = run([&] { value = ops::SetLaunched(true); });
        EXPECT_EQ(result.hr, S_OK) << "result " << printable(row.number) << ": " << printable(result.message);
        EXPECT_EQ(value, row.expected) << "result " << printable(row.number);
    }
}

TEST_F(Operations, SetLaunchedSendsTheFlagAsABoolean) {
    for (const bool flag : {true, false}) {
        FakeRpcClient rpc;
        rpc.answer(0, u"{\"result\":0}");
        run([&] { ops::SetLaunched(flag); });
        const auto calls = rpc.calls();
        ASSERT_EQ(calls.size(), 1u) << "launched " << flag;
        EXPECT_EQ(canonical(calls[0].request), canonical(flag ? u"{\"launched\":true}" : u"{\"launched\":false}"))
            << "launched " << flag;
    }
}

struct flag_operation {
    const char* name;
    std::u16string_view member;
    bool (*read)(const arguments&);
};

const flag_operation flag_operations[] = {
    {"SetKey", u"setOperationOkay", [](const arguments& a) { return ops::SetKey(a.first); }},
    {"HasBeenInSMode", u"hasBeenInSMode", [](const arguments&) { return ops::HasBeenInSMode(); }},
    {"IsKeySkipped", u"skip", [](const arguments& a) { return ops::IsKeySkipped(a.first); }},
    {"IsPackageInstalled", u"installed", [](const arguments& a) { return ops::IsPackageInstalled(a.first); }},
    {"IsCopied", u"copied", [](const arguments&) { return ops::IsCopied(); }},
    {"IsLaunched", u"launched", [](const arguments&) { return ops::IsLaunched(); }},
    {"LaunchUsingParameter", u"launched", [](const arguments& a) { return ops::LaunchUsingParameter(a.first); }},
    {"Launch", u"launched", [](const arguments&) { return ops::Launch(); }},
};

TEST_F(Operations, FlagsAreReturnedAsRead) {
    FakeRpcClient rpc;
    for (const flag_operation& op : flag_operations) {
        for (const bool flag : {true, false}) {
            rpc.answer(0, result_with(op.member, flag ? u"true" : u"false"));
            bool value = !flag;
            const outcome result = run([&] { value = op.read(args); });
            EXPECT_EQ(result.hr, S_OK) << op.name << " " << flag;
            EXPECT_EQ(value, flag) << op.name << " " << flag;
        }
    }
}

TEST_F(Operations, VersionIsReturnedUnchanged) {
    FakeRpcClient rpc;
    constexpr std::u16string_view versions[][2] = {
        {u"\"10.0.22631\"", u"10.0.22631"}, {u"\"  padded \\t\"", u"  padded \t"}, {u"\"\"", u""}};
    for (const auto& row : versions) {
        rpc.answer(0, result_with(u"getVersion", row[0]));
        comkit::hstring version;
        const outcome result = run([&] { version = ops::GetVersion(); });
        EXPECT_EQ(result.hr, S_OK) << printable(row[0]);
        EXPECT_EQ(version.view(), row[1]) << printable(row[0]);
    }
}

TEST_F(Operations, SubscriptionsAreAlwaysTheEmptyReference) {
    FakeRpcClient rpc;
    for (std::u16string_view response : {u"{\"result\":{}}", u"{\"result\":{\"value1\":\"a\",\"value2\":\"b\"}}"}) {
        rpc.answer(0, std::u16string(response));
        comkit::com_ptr<ops::IGetSubscriptionsResponseEx> subscriptions;
        const outcome result = run([&] { subscriptions = ops::GetSubscriptions(); });
        EXPECT_EQ(result.hr, S_OK) << printable(response);
        EXPECT_EQ(subscriptions, nullptr) << printable(response);
    }
}

TEST_F(Operations, MembersThatAreNotReadAreIgnored) {
    FakeRpcClient rpc;
    rpc.answer(0, u"{\"before\":[1,2],\"result\":{\"other\":\"x\",\"sMode\":3,\"more\":{}},\"after\":null}");
    ops::WindowsLockdownModeNative mode = ops::WindowsLockdownModeNative_Disabled;
    const outcome result = run([&] { mode = ops::GetWindowsLockdownMode(); });
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(mode, ops::WindowsLockdownModeNative_Pending);
}

TEST_F(Operations, CatalogEventSucceedsOnCodeZeroWhateverTheResponse) {
    FakeRpcClient rpc;
    for (std::u16string_view response : {u"", u"not json", u"{}", u"[1]", u"{\"result\":5}"}) {
        rpc.answer(0, std::u16string(response));
        INT32 value = 12345;
        const outcome result = run([&] {
            value = ops::SendPackageCatalogEvent(ops::PackageCatalogEventNative_Installed,
                                                 ops::PackageCatalogEventActionNative_Launch, args.first, args.second,
                                                 args.third);
        });
        EXPECT_EQ(result.hr, S_OK) << "response " << printable(response) << ": " << printable(result.message);
        EXPECT_EQ(value, 0) << "response " << printable(response);
    }
}

TEST_F(Operations, CatalogEventCarriesEveryValueUnchanged) {
    struct row {
        INT32 event, action;
        std::u16string_view request;
    };
    constexpr row rows[] = {
        {-1, 0, u"{\"catalogEvent\":-1,\"catalogAction\":0,\"packageFamilyName\":\"\","
                u"\"catalogActionParams\":{\"path\":\"\",\"arguments\":\"\"}}"},
        {std::numeric_limits<INT32>::min(), std::numeric_limits<INT32>::max(),
         u"{\"catalogEvent\":-2147483648,\"catalogAction\":2147483647,\"packageFamilyName\":\"\","
         u"\"catalogActionParams\":{\"path\":\"\",\"arguments\":\"\"}}"},
        {77, 42, u"{\"catalogEvent\":77,\"catalogAction\":42,\"packageFamilyName\":\"\","
                 u"\"catalogActionParams\":{\"path\":\"\",\"arguments\":\"\"}}"},
    };
    const comkit::hstring empty;
    for (const row& r : rows) {
        FakeRpcClient fake;
        run([&] {
            ops::SendPackageCatalogEvent(static_cast<ops::PackageCatalogEventNative>(r.event),
                                         static_cast<ops::PackageCatalogEventActionNative>(r.action), empty, empty, empty);
        });
        const auto calls = fake.calls();
        ASSERT_EQ(calls.size(), 1u) << r.event;
        EXPECT_EQ(canonical(calls[0].request), canonical(r.request)) << "event " << r.event << " action " << r.action;
    }
}

TEST_F(Operations, EmptyArgumentsAreSentAsEmptyStrings) {
    const comkit::hstring empty;
    struct row {
        const char* name;
        bool (*call)(const comkit::hstring&);
        std::u16string_view request;
    };
    const row rows[] = {{"SetKey", ops::SetKey, u"{\"keyName\":\"\"}"},
                        {"IsKeySkipped", ops::IsKeySkipped, u"{\"keyName\":\"\"}"},
                        {"IsPackageInstalled", ops::IsPackageInstalled, u"{\"packageFamilyName\":\"\"}"},
                        {"LaunchUsingParameter", ops::LaunchUsingParameter, u"{\"parameter\":\"\"}"}};
    for (const row& r : rows) {
        FakeRpcClient fake;
        fake.answer(0, u"{\"result\":{\"setOperationOkay\":false,\"skip\":false,\"installed\":false,\"launched\":false}}");
        bool value = true;
        const outcome result = run([&] { value = r.call(empty); });
        EXPECT_EQ(result.hr, S_OK) << r.name;
        EXPECT_FALSE(value) << r.name;
        const auto calls = fake.calls();
        ASSERT_EQ(calls.size(), 1u) << r.name;
        EXPECT_EQ(canonical(calls[0].request), canonical(r.request)) << r.name << " sent " << printable(calls[0].request);
    }
}

}  // namespace
}  // namespace component_tests
