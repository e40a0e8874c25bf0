// Each operation: the command it sends, the request it writes and what it makes of the answer.
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "component_test.h"
#include "operations/operations.h"

namespace component_tests {
namespace {

namespace ops = sysprops::operations;
using test_support::FakeRpcClient;

// One FakeRpcClient at a time, each case its own.
class Operations : public ComponentTest {
protected:
    // The expected requests in the operation table are compared with what is sent from these
    // values, so the two must change together. Googletest builds a new fixture for each case, so
    // nothing written here reaches the next one.
    arguments args;
};

// The value is pasted in as raw JSON, so a string must bring its own quotes while numbers and
// booleans go in bare: sMode and 3 give {"result":{"sMode":3}}.
std::u16string result_with(std::u16string_view member, std::u16string_view value) {
    return u"{\"result\":{\"" + std::u16string(member) + u"\":" + std::u16string(value) + u"}}";
}

// One case per operation.
class EachOperation : public Operations, public ::testing::WithParamInterface<operation> {};

// The name becomes part of the test's name as it stands, so a row may use only letters, digits and
// underscores and must not repeat another row's name.
std::string operation_name(const ::testing::TestParamInfo<operation>& info) { return info.param.name; }

// Covers the success path for each row of the shared table. The size check is an ASSERT because
// the lines after it index calls[0], which must not be read when nothing was sent. Both requests
// go through canonical before they are compared, while the failure message prints the text as it
// was sent.
TEST_P(EachOperation, SendsItsCommandAndRequestOnce) {
    const operation& op = GetParam();
    FakeRpcClient fake;
    fake.answer(0, std::u16string(op.good_response));
    const outcome result = run([&] { op.call(args); });
    EXPECT_EQ(result.hr, S_OK) << printable(result.message);
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].endpoint, u"ZVSysInfoRpcEndpoint");
    EXPECT_EQ(calls[0].service, u"SystemPropertiesService");
    EXPECT_EQ(calls[0].command_id, op.command);
    EXPECT_EQ(canonical(calls[0].request), canonical(op.request)) << "sent " << printable(calls[0].request);
}

// The second call must match the first in the whole recorded call, not just the command, so an
// operation may neither answer from a remembered result nor carry anything over into its next
// request. The default answer serves both calls.
TEST_P(EachOperation, TwoCallsSendTwoCommands) {
    const operation& op = GetParam();
    FakeRpcClient fake;
    fake.answer_by_default({S_OK, 0, std::u16string(op.good_response), {}});
    run([&] { op.call(args); });
    run([&] { op.call(args); });
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], calls[1]);
}

INSTANTIATE_TEST_SUITE_P(Component, EachOperation, ::testing::ValuesIn(operations), operation_name);

// The number is kept as text because the spelling matters: -0, 2.9 and 1e10 go into the JSON
// exactly as written. The expected value is 64 bits wide so that one type holds both 4294967295
// from the sleep table and -2147483648 from the launched table.
struct folding {
    std::u16string_view number;  // as the service writes it
    std::int64_t expected;
};

constexpr folding lockdown_rows[] = {{u"0", 0}, {u"1", 1},  {u"3", 3},   {u"2", 2},
                                     {u"7", 2}, {u"-1", 2}, {u"1.5", 2}, {u"-0", 0}};
constexpr folding registration_rows[] = {{u"0", 0},   {u"1", 1},  {u"2", 2},   {u"3", 3},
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
constexpr folding set_launched_rows[] = {{u"1", 1},
                                         {u"0", 0},
                                         {u"-3", -3},
                                         {u"2.7", 2},
                                         {u"-2.9", -2},
                                         {u"-0.5", 0},
                                         {u"1e10", -2147483648},
                                         {u"-1e10", -2147483648}};

// A number as the service writes it, as a case's name: "-2.9" is minus2point9.
std::string number_name(std::u16string_view number) {
    std::string name;
    for (const char16_t c : number) {
        // Googletest refuses a minus sign or a point in a case name, so both are spelled out. The
        // other characters are narrowed to char unchanged, which suits the digits and the e of
        // 1e10; a plus sign in a new row would need a word of its own.
        name += c == u'-' ? std::string("minus") : c == u'.' ? std::string("point") : std::string(1, char(c));
    }
    return name;
}

// One case per row of every table: the operation, the member it reads, the number and what it
// must become.
struct fold_case {
    std::string name;
    std::u16string_view member;
    // A plain function pointer, so the lambdas given for it cannot capture anything.
    std::int64_t (*read)();
    folding row;
};

std::vector<fold_case> fold_cases() {
    std::vector<fold_case> cases;
    const auto add = [&](const char* table, std::u16string_view member, std::int64_t (*read)(), const auto& rows) {
        for (const folding& row : rows)
            cases.push_back({std::string(table) + "_" + number_name(row.number), member, read, row});
    };
    add(
        "LockdownMode", u"sMode", [] { return std::int64_t{ops::GetWindowsLockdownMode()}; }, lockdown_rows);
    add(
        "RegistrationState", u"registrationState", [] { return std::int64_t{ops::GetRegistrationState()}; },
        registration_rows);
    add(
        "StartingPoint", u"startingPoint", [] { return std::int64_t{ops::GetStartingPoint()}; }, starting_point_rows);
    add(
        "SleepState", u"sleepState", [] { return std::int64_t{ops::GetSleepState()}; }, sleep_rows);
    return cases;
}

class EnumeratedStates : public Operations, public ::testing::WithParamInterface<fold_case> {};

TEST_P(EnumeratedStates, FoldTheNumber) {
    const fold_case& c = GetParam();
    FakeRpcClient rpc;
    rpc.answer(0, result_with(c.member, c.row.number));
    // No table expects -12345, so a read that never assigns cannot pass by chance.
    std::int64_t value = -12345;
    const outcome result = run([&] { value = c.read(); });
    EXPECT_EQ(result.hr, S_OK) << printable(c.row.number) << ": " << printable(result.message);
    EXPECT_EQ(value, c.row.expected) << printable(c.row.number);
}

INSTANTIATE_TEST_SUITE_P(Component, EnumeratedStates, ::testing::ValuesIn(fold_cases()),
                         [](const auto& info) { return info.param.name; });

class SetLaunchedAnswer : public Operations, public ::testing::WithParamInterface<folding> {};

// This operation reads the number directly under "result", not a member of an object there, so the
// answer is written out here instead of through result_with.
TEST_P(SetLaunchedAnswer, TruncatesTheNumberUnderResult) {
    const folding& row = GetParam();
    FakeRpcClient rpc;
    rpc.answer(0, u"{\"result\":" + std::u16string(row.number) + u"}");
    INT32 value = 12345;
    const outcome result = run([&] { value = ops::SetLaunched(true); });
    EXPECT_EQ(result.hr, S_OK) << printable(result.message);
    EXPECT_EQ(value, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Component, SetLaunchedAnswer, ::testing::ValuesIn(set_launched_rows),
                         [](const auto& info) { return number_name(info.param.number); });

class SetLaunchedFlag : public Operations, public ::testing::WithParamInterface<bool> {};

// The flag must travel as the JSON words true and false, not as 1 and 0. Only the request is
// examined, so the outcome of the run is dropped.
TEST_P(SetLaunchedFlag, IsSentAsABoolean) {
    const bool flag = GetParam();
    FakeRpcClient rpc;
    rpc.answer(0, u"{\"result\":0}");
    run([&] { ops::SetLaunched(flag); });
    const auto calls = rpc.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(canonical(calls[0].request), canonical(flag ? u"{\"launched\":true}" : u"{\"launched\":false}"));
}

INSTANTIATE_TEST_SUITE_P(Component, SetLaunchedFlag, ::testing::Bool(), ::testing::PrintToStringParamName());

// Each reader takes the arguments, even where the operation needs none, so that one pointer type
// fits all rows.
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

// Combine pairs each of the eight operations with both flag values, which makes sixteen cases.
class ReadFlag : public Operations, public ::testing::WithParamInterface<std::tuple<flag_operation, bool>> {};

TEST_P(ReadFlag, IsReturnedAsRead) {
    const flag_operation& op = std::get<0>(GetParam());
    const bool flag = std::get<1>(GetParam());
    FakeRpcClient rpc;
    rpc.answer(0, result_with(op.member, flag ? u"true" : u"false"));
    // Starting from the opposite of the expected flag means that only a real read can make the
    // comparison hold, for true and for false alike.
    bool value = !flag;
    const outcome result = run([&] { value = op.read(args); });
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(value, flag);
}

INSTANTIATE_TEST_SUITE_P(Component, ReadFlag,
                         ::testing::Combine(::testing::ValuesIn(flag_operations), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_true" : "_false");
                         });

// The json field is the quoted JSON text and version is the string after decoding. In the padded
// row the escape \t becomes one real tab, and the spaces around the word must survive, so nothing
// may trim the answer.
struct version_case {
    const char* row;
    std::u16string_view json;
    std::u16string_view version;
};

constexpr version_case kVersions[] = {
    {"dotted", u"\"10.0.22631\"", u"10.0.22631"},
    {"padded with an escaped tab", u"\"  padded \\t\"", u"  padded \t"},
    {"empty", u"\"\"", u""},
};

class VersionAnswer : public Operations, public ::testing::WithParamInterface<version_case> {};

TEST_P(VersionAnswer, IsReturnedUnchanged) {
    FakeRpcClient rpc;
    rpc.answer(0, result_with(u"getVersion", GetParam().json));
    comkit::hstring version;
    const outcome result = run([&] { version = ops::GetVersion(); });
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(version.view(), GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(Component, VersionAnswer, ::testing::ValuesIn(kVersions),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

struct response_case {
    const char* row;
    std::u16string_view response;
};

constexpr response_case kSubscriptionsResponses[] = {
    {"empty result", u"{\"result\":{}}"},
    {"result with both values", u"{\"result\":{\"value1\":\"a\",\"value2\":\"b\"}}"},
};

class SubscriptionsAnswer : public Operations, public ::testing::WithParamInterface<response_case> {};

// Even a result that holds values yields a null reference together with success, so callers must
// check the reference and not rely on S_OK. It is null before the call too, which is why the code
// is checked as well.
TEST_P(SubscriptionsAnswer, GivesTheEmptyReference) {
    FakeRpcClient rpc;
    rpc.answer(0, std::u16string(GetParam().response));
    comkit::com_ptr<ops::IGetSubscriptionsResponseEx> subscriptions;
    const outcome result = run([&] { subscriptions = ops::GetSubscriptions(); });
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(subscriptions, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Component, SubscriptionsAnswer, ::testing::ValuesIn(kSubscriptionsResponses),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

// Unread members of several kinds (array, string, object, null) surround sMode, both inside the
// result and beside it. The mode starts as Disabled, so Pending can only come from the 3 in the
// answer.
TEST_F(Operations, MembersThatAreNotReadAreIgnored) {
    FakeRpcClient rpc;
    rpc.answer(0, u"{\"before\":[1,2],\"result\":{\"other\":\"x\",\"sMode\":3,\"more\":{}},\"after\":null}");
    ops::WindowsLockdownModeNative mode = ops::WindowsLockdownModeNative_Disabled;
    const outcome result = run([&] { mode = ops::GetWindowsLockdownMode(); });
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(mode, ops::WindowsLockdownModeNative_Pending);
}

constexpr response_case kCatalogEventResponses[] = {
    {"empty", u""},
    {"not json", u"not json"},
    {"empty object", u"{}"},
    {"array", u"[1]"},
    {"result number", u"{\"result\":5}"},
};

class CatalogEventResponse : public Operations, public ::testing::WithParamInterface<response_case> {};

// The content of the answer plays no part here: text that is not JSON still succeeds, and
// {"result":5} returns 0, not 5. SetLaunched differs, as it does return the number under "result".
TEST_P(CatalogEventResponse, SucceedsOnCodeZero) {
    FakeRpcClient rpc;
    rpc.answer(0, std::u16string(GetParam().response));
    INT32 value = 12345;
    const outcome result = run([&] {
        value = ops::SendPackageCatalogEvent(ops::PackageCatalogEventNative_Installed,
                                             ops::PackageCatalogEventActionNative_Launch, args.first, args.second,
                                             args.third);
    });
    EXPECT_EQ(result.hr, S_OK) << printable(result.message);
    EXPECT_EQ(value, 0);
}

INSTANTIATE_TEST_SUITE_P(Component, CatalogEventResponse, ::testing::ValuesIn(kCatalogEventResponses),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

struct catalog_values {
    const char* row;
    INT32 event, action;
    std::u16string_view request;
};

// The rows take both numbers to the ends of the 32-bit range and to values outside the named ones,
// so the operation may neither check nor fold what it is given: 77 and 42 must appear in the
// request as 77 and 42.
constexpr catalog_values kCatalogValues[] = {
    {"minus one and zero", -1, 0,
     u"{\"catalogEvent\":-1,\"catalogAction\":0,\"packageFamilyName\":\"\","
     u"\"catalogActionParams\":{\"path\":\"\",\"arguments\":\"\"}}"},
    {"lowest and highest", std::numeric_limits<INT32>::min(), std::numeric_limits<INT32>::max(),
     u"{\"catalogEvent\":-2147483648,\"catalogAction\":2147483647,\"packageFamilyName\":\"\","
     u"\"catalogActionParams\":{\"path\":\"\",\"arguments\":\"\"}}"},
    {"unnamed values", 77, 42,
     u"{\"catalogEvent\":77,\"catalogAction\":42,\"packageFamilyName\":\"\","
     u"\"catalogActionParams\":{\"path\":\"\",\"arguments\":\"\"}}"},
};

class CatalogEventValues : public Operations, public ::testing::WithParamInterface<catalog_values> {};

TEST_P(CatalogEventValues, AreCarriedUnchanged) {
    const catalog_values& r = GetParam();
    const comkit::hstring empty;
    FakeRpcClient fake;
    // No answer is set up and the outcome is dropped, since the case asks only what was sent. The
    // empty strings must still appear in the request as "" and not be left out.
    run([&] {
        ops::SendPackageCatalogEvent(static_cast<ops::PackageCatalogEventNative>(r.event),
                                     static_cast<ops::PackageCatalogEventActionNative>(r.action), empty, empty, empty);
    });
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(canonical(calls[0].request), canonical(r.request));
}

INSTANTIATE_TEST_SUITE_P(Component, CatalogEventValues, ::testing::ValuesIn(kCatalogValues),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

struct string_argument {
    const char* name;
    bool (*call)(const comkit::hstring&);
    std::u16string_view request;
};

const string_argument kStringArguments[] = {
    {"SetKey", ops::SetKey, u"{\"keyName\":\"\"}"},
    {"IsKeySkipped", ops::IsKeySkipped, u"{\"keyName\":\"\"}"},
    {"IsPackageInstalled", ops::IsPackageInstalled, u"{\"packageFamilyName\":\"\"}"},
    {"LaunchUsingParameter", ops::LaunchUsingParameter, u"{\"parameter\":\"\"}"},
};

class EmptyArgument : public Operations, public ::testing::WithParamInterface<string_argument> {};

TEST_P(EmptyArgument, IsSentAsAnEmptyString) {
    const string_argument& r = GetParam();
    const comkit::hstring empty;
    FakeRpcClient fake;
    // One answer serves all four operations, as each picks its own member from it. All flags are
    // false while value starts as true, so the check below shows that the member was read.
    fake.answer(0, u"{\"result\":{\"setOperationOkay\":false,\"skip\":false,\"installed\":false,\"launched\":false}}");
    bool value = true;
    const outcome result = run([&] { value = r.call(empty); });
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_FALSE(value);
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(canonical(calls[0].request), canonical(r.request)) << "sent " << printable(calls[0].request);
}

INSTANTIATE_TEST_SUITE_P(Component, EmptyArgument, ::testing::ValuesIn(kStringArguments),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace component_tests
