// How each stage of an exchange fails, and the HRESULT and message that reach the caller.
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "channel/service_error.h"
#include "classes/service_native_errors.h"
#include "component_test.h"
#include "operations/number_conversion.h"
#include "operations/operations.h"

namespace component_tests {
namespace {

using ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK::ISystemPropertiesServiceNativeErrorsExStatics;
using test_support::FakeRpcClient;
using test_support::ScriptedAnswer;

// Keeps the arguments ready and gives the tables below one way to run an operation and compare
// what its caller sees.
class Failures : public ComponentTest {
protected:
    arguments args;

    // Runs one operation against one answer and checks the outcome that reaches its caller.
    void expect_outcome(const operation& op, const ScriptedAnswer& answer, const outcome& want) {
        FakeRpcClient rpc;
        rpc.answer(answer);
        const outcome got = run([&] { op.call(args); });
        EXPECT_EQ(got.hr, want.hr);
        EXPECT_EQ(got.message, want.message) << printable(got.message);
        EXPECT_EQ(got.has_info, want.has_info);
        // Whatever the wanted outcome says, information that is present must name the same HRESULT
        // as the one returned.
        if (got.has_info) {
            EXPECT_EQ(got.info_code, got.hr);
        }
        // One call, even after a failure, shows that the operation does not send its command
        // again.
        EXPECT_EQ(rpc.calls().size(), 1u);
    }
};

// The outcome of a failure that is reported by name: always E_FAIL, with the name as the whole
// message.
outcome named(std::u16string_view name) { return {E_FAIL, true, E_FAIL, std::u16string(name)}; }

// A case of a table run against each operation that it applies to, named by both.
template <typename Row>
class EachOperationWith : public Failures, public ::testing::WithParamInterface<std::tuple<operation, Row>> {
protected:
    // The base class depends on the template parameter, so GetParam is found only through this.
    const operation& op() const { return std::get<0>(this->GetParam()); }
    const Row& row() const { return std::get<1>(this->GetParam()); }
};

// Joins the two names with an underscore. Rows must have distinct labels within a table, because
// GoogleTest refuses duplicate test names.
template <typename Row>
std::string operation_and_row(const ::testing::TestParamInfo<std::tuple<operation, Row>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + test_support::case_name(std::get<1>(info.param).row);
}

// The operations that each row applies to, paired with it.
template <typename Row, std::size_t N>
std::vector<std::tuple<operation, Row>> pairs(bool (*applies)(const operation&), const Row (&rows)[N]) {
    // The order is by operation, then by row. The length of the table is deduced from the array,
    // so a new row is picked up without further change.
    std::vector<std::tuple<operation, Row>> cases;
    for (const operation& op : operations_where(applies)) {
        for (const Row& row : rows) cases.emplace_back(op, row);
    }
    return cases;
}

bool every_operation(const operation&) { return true; }

// A result code with the text that a caller should find in the error message.
struct named_code {
    INT32 code;
    std::u16string_view name;
};

// Codes 0x20000001 to 0x20000009 have names. Others appear as signed decimal numbers: the
// neighbours 0x20000000 and 0x2000000A give 536870912 and 536870922, and 0x80004005 gives
// -2147467259. The extremes of the type check that the sign and the longest numbers survive.
constexpr named_code result_codes[] = {
    {0x20000001, u"FunctionNotFoundError"},
    {0x20000002, u"InternalError"},
    {0x20000003, u"FailedToParseJsonError"},
    {0x20000004, u"PackageNotInstalledError"},
    {0x20000005, u"ClientImpersonationFailedError"},
    {0x20000006, u"AppPackageEventNotSupportedError"},
    {0x20000007, u"AppPackageEventCommandNotSupportedError"},
    {0x20000008, u"FailedToPersistRequestError"},
    {0x20000009, u"DuplicateAppPackageEventError"},
    {0x20000000, u"536870912"},
    {0x2000000A, u"536870922"},
    {-1, u"-1"},
    {1, u"1"},
    {static_cast<INT32>(0x80004005u), u"-2147467259"},
    {static_cast<INT32>(0x80000000u), u"-2147483648"},
    {0x7FFFFFFF, u"2147483647"},
};

// Printing the code as unsigned keeps the minus sign, which a test name may not contain, out of
// it: -1 becomes 0xFFFFFFFF. These ten characters and the terminator fit the buffer.
std::string hex(INT32 code) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "0x%08X", static_cast<unsigned>(code));
    return digits;
}

// One case per result code. The names are this test's own table, not the component's.
class ResultCode : public Failures, public ::testing::WithParamInterface<named_code> {};

// Checks the lookup of the name and the thrown failure separately, so a fault in one is not
// mistaken for a fault in the other.
TEST_P(ResultCode, ThrowServiceErrorNamesIt) {
    const named_code& row = GetParam();
    EXPECT_EQ(sysprops::channel::service_error_name(row.code), row.name);
    const outcome got = run([&] { sysprops::channel::ThrowServiceError(row.code); });
    EXPECT_EQ(got.hr, E_FAIL);
    EXPECT_EQ(got.message, row.name) << printable(got.message);
    EXPECT_EQ(got.info_code, E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(Component, ResultCode, ::testing::ValuesIn(result_codes),
                         [](const auto& info) { return hex(info.param.code); });

// Every result code through one operation, and every operation with one failing code: the code
// is judged in the exchange that every operation shares, so that a code named wrongly or let
// through shows in the first table, and an operation that reads its answer before the code, or
// never asks for it, in the second. Each answer is well formed: the code alone decides.
void expect_failure_by_name(const operation& op, const named_code& row, const arguments& args) {
    FakeRpcClient rpc;
    rpc.answer(row.code, std::u16string(op.good_response));
    const outcome got = run([&] { op.call(args); });
    EXPECT_EQ(got.hr, E_FAIL) << op.name;
    EXPECT_EQ(got.message, row.name) << op.name << ": " << printable(got.message);
    EXPECT_EQ(got.info_code, E_FAIL) << op.name;
    EXPECT_EQ(rpc.calls().size(), 1u) << op.name;
}

class ResultCodeThroughOneOperation : public Failures, public ::testing::WithParamInterface<named_code> {};

TEST_P(ResultCodeThroughOneOperation, FailsByNameBeforeAnyParse) {
    expect_failure_by_name(operations.front(), GetParam(), args);
}

INSTANTIATE_TEST_SUITE_P(Component, ResultCodeThroughOneOperation, ::testing::ValuesIn(result_codes),
                         [](const auto& info) {
                             return std::string(operations.front().name) + "_" + hex(info.param.code);
                         });

class OperationWithAFailingCode : public Failures, public ::testing::WithParamInterface<operation> {};

TEST_P(OperationWithAFailingCode, FailsByNameBeforeAnyParse) {
    constexpr named_code internal_error{0x20000002, u"InternalError"};
    expect_failure_by_name(GetParam(), internal_error, args);
}

INSTANTIATE_TEST_SUITE_P(Component, OperationWithAFailingCode, ::testing::ValuesIn(operations),
                         [](const auto& info) { return std::string(info.param.name); });

// A response text with the label that names its cases.
struct response_case {
    const char* row;
    std::u16string_view response;
};

// Some of these are not JSON at all and others are valid JSON of another type. Both must fail in
// the same way, because a response has to be one object.
constexpr response_case kNoObjects[] = {
    {"empty", u""},
    {"array", u"[1]"},
    {"bare word", u"x"},
    {"number", u"1"},
    {"string", u"\"text\""},
    {"null", u"null"},
    {"unclosed object", u"{"},
    {"two objects", u"{} {}"},
    {"object in an array", u"[{\"result\":{}}]"},
};

class NoObjectResponse : public EachOperationWith<response_case> {};

// At this stage the caller gets the component's own name for the failure. The later stages, tested
// below, pass the platform's code on instead.
TEST_P(NoObjectResponse, FailsToParse) {
    expect_outcome(op(), {S_OK, 0, std::u16string(row().response), {}}, named(u"FailedToParseJsonError"));
}

INSTANTIATE_TEST_SUITE_P(Component, NoObjectResponse,
                         ::testing::ValuesIn(pairs([](const operation& op) { return op.kind != read_kind::nothing; },
                                                   kNoObjects)),
                         operation_and_row<response_case>);

// Each text parses as an object, so the failure comes one step later, when "result" is read as an
// object.
constexpr response_case kNoResultObjects[] = {
    {"empty object", u"{}"},
    {"result number", u"{\"result\":1}"},
    {"result string", u"{\"result\":\"text\"}"},
    {"result array", u"{\"result\":[{}]}"},
    {"result null", u"{\"result\":null}"},
    {"result true", u"{\"result\":true}"},
    {"other member only", u"{\"other\":{}}"},
};

class MissingOrMistypedResult : public EachOperationWith<response_case> {};

// Asks the platform the same question directly and expects the operation to give the same answer,
// so no platform code or message is written down here.
TEST_P(MissingOrMistypedResult, FailsWithThePlatformsCode) {
    const auto parsed = parse_object(row().response);
    const outcome platform = platform_outcome([&] {
        comkit::com_ptr<IJsonObject> result;
        return parsed->GetNamedObject(comkit::hstring(u"result").get(), result.put());
    });
    // Guards the table: a row that the platform accepts would leave no failure to compare. The
    // next check keeps the platform's code distinct from the E_FAIL of failures reported by name.
    ASSERT_TRUE(FAILED(platform.hr));
    EXPECT_NE(platform.hr, E_FAIL);
    expect_outcome(op(), {S_OK, 0, std::u16string(row().response), {}}, platform);
}

INSTANTIATE_TEST_SUITE_P(Component, MissingOrMistypedResult,
                         ::testing::ValuesIn(pairs(reads_result_object, kNoResultObjects)),
                         operation_and_row<response_case>);

// What the platform's own typed read gives for a member of a result object.
outcome platform_read(IJsonObject* object, const operation& op) {
    const comkit::hstring name(op.member);
    return platform_outcome([&] {
        // Both number kinds use the same read and differ in the object that the caller passes: the
        // result object for one, the whole response for the other.
        if (op.kind == read_kind::number || op.kind == read_kind::response_number) {
            double number = 0;
            return object->GetNamedNumber(name.get(), &number);
        }
        if (op.kind == read_kind::boolean) {
            boolean flag = 0;
            return object->GetNamedBoolean(name.get(), &flag);
        }
        // The remaining case is a string, so callers must not pass an operation that reads no
        // member.
        comkit::hstring text;
        return object->GetNamedString(name.get(), text.put());
    });
}

struct member_value {
    const char* row;
    std::u16string_view value;         // empty: the member is absent
    // Empty for values that no operation in the table asks for, such as null or an array.
    std::optional<read_kind> answers;  // the read of the value's own kind, which succeeds
};

constexpr member_value kMemberValues[] = {
    {"absent", u"", {}},
    {"null", u"null", {}},
    {"string", u"\"1\"", read_kind::string},
    {"number", u"1", read_kind::number},
    {"boolean", u"true", read_kind::boolean},
    {"object", u"{}", {}},
    {"array", u"[]", {}},
};

// Every operation that reads a member, with each value that its read refuses.
std::vector<std::tuple<operation, member_value>> refused_members() {
    // Starts from every pairing of a member reader with a value and drops the one value that the
    // reader accepts.
    std::vector<std::tuple<operation, member_value>> cases;
    for (const auto& [op, value] : pairs(
             [](const operation& reader) {
                 return reader.kind == read_kind::number || reader.kind == read_kind::boolean ||
                        reader.kind == read_kind::string;
             },
             kMemberValues)) {
        // An empty optional differs from every kind, so the absent, null, object and array rows
        // are kept for each reader. GetVersion reads a string and loses only the string row, which
        // leaves six of its seven.
        if (value.answers != op.kind) cases.emplace_back(op, value);
    }
    return cases;
}

class MissingOrMistypedMember : public EachOperationWith<member_value> {};

TEST_P(MissingOrMistypedMember, FailsWithThePlatformsCode) {
    const std::u16string result =
        row().value.empty() ? u"{}"
                            : u"{\"" + std::u16string(op().member) + u"\":" + std::u16string(row().value) + u"}";
    const outcome platform = platform_read(parse_object(result).get(), op());
    ASSERT_TRUE(FAILED(platform.hr)) << printable(result);
    EXPECT_NE(platform.hr, E_FAIL);
    expect_outcome(op(), {S_OK, 0, u"{\"result\":" + result + u"}", {}}, platform);
}

INSTANTIATE_TEST_SUITE_P(Component, MissingOrMistypedMember, ::testing::ValuesIn(refused_members()),
                         operation_and_row<member_value>);

// These are all objects, so parsing succeeds and the read of the number fails. The second row is a
// response that IsLaunched would accept.
constexpr response_case kNoNumberUnderResult[] = {
    {"empty object", u"{}"},
    {"result object", u"{\"result\":{\"launched\":true}}"},
    {"result string", u"{\"result\":\"1\"}"},
    {"result null", u"{\"result\":null}"},
    {"result array", u"{\"result\":[1]}"},
    {"other member only", u"{\"other\":1}"},
};

class SetLaunchedResponse : public Failures, public ::testing::WithParamInterface<response_case> {};

TEST_P(SetLaunchedResponse, WithoutANumberUnderResultFailsWithThePlatformsCode) {
    // Taken by position in the table. The check on the next line notices when a change of order
    // puts another kind of operation here.
    const operation& set_launched = operations[10];
    ASSERT_EQ(set_launched.kind, read_kind::response_number);
    // The number lies directly in the response, so the whole response is passed, not an object
    // inside it.
    const outcome platform = platform_read(parse_object(GetParam().response).get(), set_launched);
    ASSERT_TRUE(FAILED(platform.hr));
    expect_outcome(set_launched, {S_OK, 0, std::u16string(GetParam().response), {}}, platform);
}

INSTANTIATE_TEST_SUITE_P(Component, SetLaunchedResponse, ::testing::ValuesIn(kNoNumberUnderResult),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

// A result code that accompanies a failed call, with its label.
struct code_case {
    const char* row;
    INT32 code;
};

// The result code and the response are not looked at when the call itself fails.
constexpr code_case kCodesOfAFailedCall[] = {{"code 0", 0}, {"code 0x20000004", 0x20000004}};

class FailedSendCommand : public EachOperationWith<code_case> {};

// The second row uses a code that has a name, PackageNotInstalledError. The caller must see the
// call's own HRESULT and message, which shows that the call is checked before the code.
TEST_P(FailedSendCommand, IsPassedOnWithItsMessage) {
    constexpr HRESULT call_failed = static_cast<HRESULT>(0x800706BEu);
    expect_outcome(op(), {call_failed, row().code, u"{\"result\":{}}", u"the service went away"},
                   {call_failed, true, call_failed, u"the service went away"});
}

INSTANTIATE_TEST_SUITE_P(Component, FailedSendCommand, ::testing::ValuesIn(pairs(every_operation, kCodesOfAFailedCall)),
                         operation_and_row<code_case>);

using getter = HRESULT (ISystemPropertiesServiceNativeErrorsExStatics::*)(HSTRING*);
// Pairs a getter with the name it must return. The pointer to member goes through the interface,
// so the test calls the getter as a client of that interface does.
struct getter_row {
    const char* name;
    getter get;
};

// In the order of the class's getters, which is that of the codes.
const getter_row kGetters[] = {
    {"Success", &ISystemPropertiesServiceNativeErrorsExStatics::get_Success},
    {"FunctionNotFoundError", &ISystemPropertiesServiceNativeErrorsExStatics::get_FunctionNotFoundError},
    {"InternalError", &ISystemPropertiesServiceNativeErrorsExStatics::get_InternalError},
    {"FailedToParseJsonError", &ISystemPropertiesServiceNativeErrorsExStatics::get_FailedToParseJsonError},
    {"PackageNotInstalledError", &ISystemPropertiesServiceNativeErrorsExStatics::get_PackageNotInstalledError},
    {"ClientImpersonationFailedError",
     &ISystemPropertiesServiceNativeErrorsExStatics::get_ClientImpersonationFailedError},
    {"AppPackageEventNotSupportedError",
     &ISystemPropertiesServiceNativeErrorsExStatics::get_AppPackageEventNotSupportedError},
    {"AppPackageEventCommandNotSupportedError",
     &ISystemPropertiesServiceNativeErrorsExStatics::get_AppPackageEventCommandNotSupportedError},
    {"FailedToPersistRequestError", &ISystemPropertiesServiceNativeErrorsExStatics::get_FailedToPersistRequestError},
    {"DuplicateAppPackageEventError",
     &ISystemPropertiesServiceNativeErrorsExStatics::get_DuplicateAppPackageEventError},
};

// The parameter is the getter's place, which is also the offset of its code.
class ErrorNameGetter : public Failures, public ::testing::WithParamInterface<INT32> {};

// Ties three sources together: the getter, the component's table of named results, and the message
// of a thrown failure. The names in kGetters are written out separately, so a mistake shared by
// the component's parts still shows.
TEST_P(ErrorNameGetter, MatchesTheMessageOfItsNamedFailure) {
    const INT32 n = GetParam();
    const getter_row& r = kGetters[n];
    // The factory is made directly, so this test needs no registration or activation of the class.
    const auto factory = sysprops::channel::make_service_native_errors_factory();
    comkit::com_ptr<ISystemPropertiesServiceNativeErrorsExStatics> statics;
    ASSERT_EQ(factory.as(statics), S_OK);
    HSTRING raw = reinterpret_cast<HSTRING>(1);  // the getter must clear it first
    EXPECT_EQ(((*statics).*r.get)(&raw), S_OK);
    const comkit::hstring name = comkit::hstring::attach(raw);
    EXPECT_EQ(name.view(), sysprops::wire::named_results[n].name);
    EXPECT_EQ(printable(name.view()), r.name);
    if (n == 0) return;  // code 0 is never raised
    // The place gives the code: n = 3 raises 0x20000003, whose message must be
    // FailedToParseJsonError.
    const outcome failure = run([&] { sysprops::channel::ThrowServiceError(0x20000000 + n); });
    EXPECT_EQ(failure.hr, E_FAIL);
    EXPECT_EQ(failure.message, name.view());
    EXPECT_EQ(((*statics).*r.get)(nullptr), E_POINTER);
}

INSTANTIATE_TEST_SUITE_P(Component, ErrorNameGetter,
                         ::testing::Range(INT32{0}, static_cast<INT32>(std::size(kGetters))),
                         [](const auto& info) { return std::string(kGetters[info.param].name); });

// A number as JSON delivers it, a double, and the 32-bit integer expected from it.
struct truncation {
    const char* row;
    double number;
    std::int32_t expected;
};

constexpr double inf = std::numeric_limits<double>::infinity();
// The limits apply after the fraction is dropped: 2147483647.9 still gives the highest value,
// while 2147483648.0 is out of range and gives the lowest. Below, -2147483648.9 is in range and
// -2147483649.0 is not, yet both give the lowest. Infinities and NaN of either sign count as out
// of range. In C++ a plain cast of such values is undefined, so each needs a defined answer.
const truncation kTruncations[] = {
    {"infinity", inf, INT32_MIN},
    {"minus infinity", -inf, INT32_MIN},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
    {"minus NaN", -std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
    {"highest", 2147483647.0, INT32_MAX},
    {"highest and a fraction", 2147483647.9, INT32_MAX},
    {"one past the highest", 2147483648.0, INT32_MIN},
    {"lowest", -2147483648.0, INT32_MIN},
    {"lowest and a fraction", -2147483648.9, INT32_MIN},
    {"one below the lowest", -2147483649.0, INT32_MIN},
    {"largest double", std::numeric_limits<double>::max(), INT32_MIN},
    {"smallest subnormal", std::numeric_limits<double>::denorm_min(), 0},
    {"minus zero", -0.0, 0},
    {"minus a fraction", -0.999, 0},
    {"2.9", 2.9, 2},
    {"minus 2.9", -2.9, -2},
};

// Uses no platform objects, so it does without the component fixture and its leak check.
class NumberConversion : public ::testing::TestWithParam<truncation> {};

// A number that is too high gives the lowest value, not the highest, so the result does not tell
// on which side the range was left.
TEST_P(NumberConversion, TruncatesTowardZeroAndSaturatesToTheLowestValue) {
    EXPECT_EQ(sysprops::operations::truncate_to_int32(GetParam().number), GetParam().expected) << GetParam().number;
}

INSTANTIATE_TEST_SUITE_P(Component, NumberConversion, ::testing::ValuesIn(kTruncations),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

}  // namespace
}  // namespace component_tests
