// How each stage of an exchange fails, and the HRESULT and message that reach the caller.
#include <cmath>
#include <cstdio>
#include <limits>

#include "channel/service_error.h"
#include "channel/service_native_errors.h"
#include "component_test.h"
#include "operations/number_conversion.h"
#include "operations/operations.h"

namespace component_tests {
namespace {

using ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK::ISystemPropertiesServiceNativeErrorsExStatics;
using test_support::FakeRpcClient;
using test_support::ScriptedAnswer;

class Failures : public ComponentTest {
protected:
    arguments args;

    // Runs every operation of the table that `applies` selects against one answer, and checks
    // the outcome that `expected` gives for it.
    template <typename Applies, typename Expected>
    void for_each_operation(const char* row, const ScriptedAnswer& answer, Applies applies, Expected expected) {
        for (const operation& op : operations) {
            if (!applies(op)) continue;
            const outcome want = expected(op);
            FakeRpcClient rpc;
            rpc.answer(answer);
            const outcome got = run([&] { op.call(args); });
            EXPECT_EQ(got.hr, want.hr) << op.name << ", " << row;
            EXPECT_EQ(got.message, want.message) << op.name << ", " << row << ": " << printable(got.message);
            EXPECT_EQ(got.has_info, want.has_info) << op.name << ", " << row;
            if (got.has_info) {
                EXPECT_EQ(got.info_code, got.hr) << op.name << ", " << row;
            }
            EXPECT_EQ(rpc.calls().size(), 1u) << op.name << ", " << row;
        }
    }
};

outcome named(std::u16string_view name) { return {E_FAIL, true, E_FAIL, std::u16string(name)}; }

struct named_code {
    INT32 code;
    std::u16string_view name;
};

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

// One case per result code. The names are this test's own table, not the component's.
class ResultCode : public Failures, public ::testing::WithParamInterface<named_code> {};

std::string code_name(const ::testing::TestParamInfo<named_code>& info) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "0x%08X", static_cast<unsigned>(info.param.code));
    return digits;
}

TEST_P(ResultCode, FailsByNameBeforeAnyParse) {
    {
        const named_code& row = GetParam();
        for (const operation& op : operations) {
            FakeRpcClient rpc;
            rpc.answer(row.code, std::u16string(op.good_response));  // well formed: the code alone decides
            const outcome got = run([&] { op.call(args); });
            EXPECT_EQ(got.hr, E_FAIL) << op.name << ", code " << row.code;
            EXPECT_EQ(got.message, row.name) << op.name << ", code " << row.code << ": " << printable(got.message);
            EXPECT_EQ(got.info_code, E_FAIL) << op.name << ", code " << row.code;
        }
    }
}

TEST_P(ResultCode, ThrowServiceErrorNamesIt) {
    {
        const named_code& row = GetParam();
        EXPECT_EQ(sysprops::channel::service_error_name(row.code), row.name) << row.code;
        const outcome got = run([&] { sysprops::channel::ThrowServiceError(row.code); });
        EXPECT_EQ(got.hr, E_FAIL) << row.code;
        EXPECT_EQ(got.message, row.name) << row.code << ": " << printable(got.message);
        EXPECT_EQ(got.info_code, E_FAIL) << row.code;
    }
}

INSTANTIATE_TEST_SUITE_P(Component, ResultCode, ::testing::ValuesIn(result_codes), code_name);

TEST_F(Failures, ResponsesThatAreNoObjectFailToParse) {
    for (std::u16string_view response : {u"", u"[1]", u"x", u"1", u"\"text\"", u"null", u"{", u"{} {}", u"[{\"result\":{}}]"}) {
        const std::string row = "response " + printable(response);
        for_each_operation(row.c_str(), {S_OK, 0, std::u16string(response), {}},
                           [](const operation& op) { return op.kind != read_kind::nothing; },
                           [](const operation&) { return named(u"FailedToParseJsonError"); });
    }
}

TEST_F(Failures, MissingOrMistypedResultFailsWithThePlatformsCode) {
    for (std::u16string_view response : {u"{}", u"{\"result\":1}", u"{\"result\":\"text\"}", u"{\"result\":[{}]}",
                                         u"{\"result\":null}", u"{\"result\":true}", u"{\"other\":{}}"}) {
        const std::string row = "response " + printable(response);
        const auto parsed = parse_object(response);
        const outcome platform = platform_outcome([&] {
            comkit::com_ptr<IJsonObject> result;
            return parsed->GetNamedObject(comkit::hstring(u"result").get(), result.put());
        });
        ASSERT_TRUE(FAILED(platform.hr)) << row;
        EXPECT_NE(platform.hr, E_FAIL) << row;
        for_each_operation(row.c_str(), {S_OK, 0, std::u16string(response), {}}, reads_result_object,
                           [&](const operation&) { return platform; });
    }
}

// What the platform's own typed read gives for a member of a result object.
outcome platform_read(IJsonObject* object, const operation& op) {
    const comkit::hstring name(op.member);
    return platform_outcome([&] {
        if (op.kind == read_kind::number || op.kind == read_kind::response_number) {
            double number = 0;
            return object->GetNamedNumber(name.get(), &number);
        }
        if (op.kind == read_kind::boolean) {
            boolean flag = 0;
            return object->GetNamedBoolean(name.get(), &flag);
        }
        comkit::hstring text;
        return object->GetNamedString(name.get(), text.put());
    });
}

TEST_F(Failures, MissingOrMistypedMemberFailsWithThePlatformsCode) {
    for (std::u16string_view value : {u"", u"null", u"\"1\"", u"1", u"true", u"{}", u"[]"}) {
        for (const operation& op : operations) {
            if (op.kind != read_kind::number && op.kind != read_kind::boolean && op.kind != read_kind::string) continue;
            const std::u16string result = value.empty() ? u"{}"
                                                        : u"{\"" + std::u16string(op.member) + u"\":" +
                                                              std::u16string(value) + u"}";
            const std::u16string response = u"{\"result\":" + result + u"}";
            const std::string row = "response " + printable(response);
            const outcome platform = platform_read(parse_object(result).get(), op);
            if (SUCCEEDED(platform.hr)) continue;  // a value of the member's own kind
            EXPECT_NE(platform.hr, E_FAIL) << row;
            for_each_operation(row.c_str(), {S_OK, 0, response, {}}, [&](const operation& o) { return &o == &op; },
                               [&](const operation&) { return platform; });
        }
    }
}

TEST_F(Failures, SetLaunchedReadsTheNumberUnderResultItself) {
    const operation& set_launched = operations[10];
    ASSERT_EQ(set_launched.kind, read_kind::response_number);
    for (std::u16string_view response : {u"{}", u"{\"result\":{\"launched\":true}}", u"{\"result\":\"1\"}",
                                         u"{\"result\":null}", u"{\"result\":[1]}", u"{\"other\":1}"}) {
        const std::string row = "response " + printable(response);
        const outcome platform = platform_read(parse_object(response).get(), set_launched);
        ASSERT_TRUE(FAILED(platform.hr)) << row;
        for_each_operation(row.c_str(), {S_OK, 0, std::u16string(response), {}},
                           [](const operation& op) { return op.kind == read_kind::response_number; },
                           [&](const operation&) { return platform; });
    }
}

TEST_F(Failures, SendCommandFailureIsPassedOnWithItsMessage) {
    constexpr HRESULT call_failed = static_cast<HRESULT>(0x800706BEu);
    const outcome want{call_failed, true, call_failed, u"the service went away"};
    // The result code and the response are not looked at when the call itself fails.
    for (const INT32 code : {0, 0x20000004}) {
        const std::string row = "SendCommand fails, result code " + std::to_string(code);
        for_each_operation(row.c_str(), {call_failed, code, u"{\"result\":{}}", u"the service went away"},
                           [](const operation&) { return true; }, [&](const operation&) { return want; });
    }
}

TEST_F(Failures, ErrorNameGettersMatchTheMessagesOfNamedFailures) {
    using getter = HRESULT (ISystemPropertiesServiceNativeErrorsExStatics::*)(HSTRING*);
    struct row {
        const char* name;
        getter get;
    };
    const row getters[] = {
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
    const auto factory = sysprops::channel::make_service_native_errors_factory();
    comkit::com_ptr<ISystemPropertiesServiceNativeErrorsExStatics> statics;
    ASSERT_EQ(factory.as(statics), S_OK);
    for (INT32 n = 0; n < 10; ++n) {
        const row& r = getters[n];
        HSTRING raw = reinterpret_cast<HSTRING>(1);  // the getter must clear it first
        EXPECT_EQ(((*statics).*r.get)(&raw), S_OK) << r.name;
        const comkit::hstring name = comkit::hstring::attach(raw);
        const std::u16string_view expected_name = sysprops::wire::named_results[n].name;
        EXPECT_EQ(name.view(), expected_name) << r.name;
        EXPECT_EQ(printable(name.view()), r.name) << r.name;
        if (n == 0) continue;  // code 0 is never raised
        const outcome failure = run([&] { sysprops::channel::ThrowServiceError(0x20000000 + n); });
        EXPECT_EQ(failure.hr, E_FAIL) << r.name;
        EXPECT_EQ(failure.message, name.view()) << r.name;
        EXPECT_EQ(((*statics).*r.get)(nullptr), E_POINTER) << r.name;
    }
}

TEST(NumberConversion, TruncatesTowardZeroAndSaturatesToTheLowestValue) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double number;
        std::int32_t expected;
    } rows[] = {
        {inf, INT32_MIN},
        {-inf, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
        {-std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
        {2147483647.0, INT32_MAX},
        {2147483647.9, INT32_MAX},
        {2147483648.0, INT32_MIN},
        {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {std::numeric_limits<double>::max(), INT32_MIN},
        {std::numeric_limits<double>::denorm_min(), 0},
        {-0.0, 0},
        {-0.999, 0},
        {2.9, 2},
        {-2.9, -2},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(sysprops::operations::truncate_to_int32(row.number), row.expected) << row.number;
    }
}

}  // namespace
}  // namespace component_tests
