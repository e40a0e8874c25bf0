// Argument texts reach the service as the same UTF-16 units, whatever characters they hold:
// requests are written by the JSON writer, never joined from pieces of text.
#include <string>
#include <tuple>

#include "case_name.h"
#include "component_test.h"
#include "operations/operations.h"

namespace component_tests {
namespace {

namespace ops = sysprops::operations;
using test_support::FakeRpcClient;

// An alias of the fixture that gives the two parameterised suites below a common base. It adds
// nothing to ComponentTest.
class ArgumentTexts : public ComponentTest {};

// A text and the label that names its cases. The text is a string object, not a pointer, so that
// its length is kept when it holds a NUL.
struct text_case {
    const char* row;
    std::u16string text;
};
const text_case texts[] = {
    {"quotes", u"say \"hi\""},
    {"backslashes", u"back\\slash\\"},
    {"control units and DEL", u"\x01\b\t\n\f\r\x1F\x7F"},
    {"embedded NUL", std::u16string(u"before\0after", 12)},
    {"surrogate pair", u"\U0001F600 pair"},
    {"lone high surrogate", std::u16string{u'a', char16_t(0xD800), u'b'}},
    {"lone low surrogate", std::u16string{u'a', char16_t(0xDC00)}},
    {"high surrogate at the end", std::u16string{char16_t(0xDBFF)}},
    {"non-ASCII and a closing script tag", u"\u00E9\u4E2D/</script>"},
};

// Reads a string member back through the platform's parser. A failed read is recorded without
// ending the test, so the comparison in the caller still runs and reports as well.
std::u16string member_of(IJsonObject* object, std::u16string_view name) {
    comkit::hstring text;
    EXPECT_EQ(object->GetNamedString(comkit::hstring(name).get(), text.put()), S_OK) << printable(name);
    return std::u16string(text.view());
}

// An operation that takes one text and returns a boolean, with the request member that must hold
// the text.
struct keyed_operation {
    const char* name;
    bool (*call)(const comkit::hstring&);
    std::u16string_view member;
};
const keyed_operation keyed_operations[] = {{"SetKey", ops::SetKey, u"keyName"},
                                            {"IsKeySkipped", ops::IsKeySkipped, u"keyName"},
                                            {"IsPackageInstalled", ops::IsPackageInstalled, u"packageFamilyName"},
                                            {"LaunchUsingParameter", ops::LaunchUsingParameter, u"parameter"}};

class KeyedRequest : public ArgumentTexts,
                     public ::testing::WithParamInterface<std::tuple<keyed_operation, text_case>> {};

// Parses the recorded request and compares the units of the member, so the test does not depend on
// which escapes the writer picks.
TEST_P(KeyedRequest, CarriesTheTextUnchanged) {
    const keyed_operation& op = std::get<0>(GetParam());
    const std::u16string& text = std::get<1>(GetParam()).text;
    const comkit::hstring argument(text);
    FakeRpcClient rpc;
    // One answer serves all four operations: it holds the boolean that each of them reads, for
    // example "skip" for IsKeySkipped.
    rpc.answer(0, u"{\"result\":{\"setOperationOkay\":true,\"skip\":true,\"installed\":true,\"launched\":true}}");
    const outcome result = run([&] { op.call(argument); });
    EXPECT_EQ(result.hr, S_OK);
    const auto calls = rpc.calls();
    // This must be an ASSERT, because calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u);
    const auto request = parse_object(calls[0].request);
    ASSERT_TRUE(request) << "sent " << printable(calls[0].request);
    EXPECT_EQ(member_of(request.get(), op.member), text) << printable(text);
}

// Four operations with nine texts make 36 cases.
INSTANTIATE_TEST_SUITE_P(Component, KeyedRequest,
                         ::testing::Combine(::testing::ValuesIn(keyed_operations), ::testing::ValuesIn(texts)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    test_support::case_name(std::get<1>(info.param).row);
                         });

// Where the catalog event puts each of its three texts.
constexpr const char* kCatalogPlaces[] = {"packageFamilyName", "path", "arguments"};

class CatalogEventText : public ArgumentTexts, public ::testing::WithParamInterface<std::tuple<int, text_case>> {};

TEST_P(CatalogEventText, IsCarriedInItsPlace) {
    const int position = std::get<0>(GetParam());
    const std::u16string& text = std::get<1>(GetParam()).text;
    const comkit::hstring argument(text);
    const comkit::hstring plain(std::u16string_view(u"plain"));
    FakeRpcClient rpc;
    run([&] {
        ops::SendPackageCatalogEvent(ops::PackageCatalogEventNative_Installing,
                                     ops::PackageCatalogEventActionNative_None, position == 0 ? argument : plain,
                                     position == 1 ? argument : plain, position == 2 ? argument : plain);
    });
    const auto calls = rpc.calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto request = parse_object(calls[0].request);
    ASSERT_TRUE(request) << "sent " << printable(calls[0].request);
    comkit::com_ptr<IJsonObject> parameters;
    ASSERT_EQ(request->GetNamedObject(comkit::hstring(u"catalogActionParams").get(), parameters.put()), S_OK);
    const std::u16string_view expected[] = {position == 0 ? std::u16string_view(text) : u"plain",
                                            position == 1 ? std::u16string_view(text) : u"plain",
                                            position == 2 ? std::u16string_view(text) : u"plain"};
    EXPECT_EQ(member_of(request.get(), u"packageFamilyName"), expected[0]) << printable(text);
    EXPECT_EQ(member_of(parameters.get(), u"path"), expected[1]) << printable(text);
    EXPECT_EQ(member_of(parameters.get(), u"arguments"), expected[2]) << printable(text);
}

INSTANTIATE_TEST_SUITE_P(Component, CatalogEventText,
                         ::testing::Combine(::testing::Range(0, 3), ::testing::ValuesIn(texts)), [](const auto& info) {
                             return std::string(kCatalogPlaces[std::get<0>(info.param)]) + "_" +
                                    test_support::case_name(std::get<1>(info.param).row);
                         });

}  // namespace
}  // namespace component_tests
