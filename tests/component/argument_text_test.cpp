// Argument texts reach the service as the same UTF-16 units, whatever characters they hold:
// requests are written by the JSON writer, never joined from pieces of text.
#include "component_test.h"
#include "operations/operations.h"

namespace component_tests {
namespace {

namespace ops = sysprops::operations;
using test_support::FakeRpcClient;

class ArgumentTexts : public ComponentTest {};

const std::u16string texts[] = {
    u"say \"hi\"",
    u"back\\slash\\",
    u"\x01\b\t\n\f\r\x1F\x7F",
    std::u16string(u"before\0after", 12),
    u"\U0001F600 pair",
    std::u16string{u'a', char16_t(0xD800), u'b'},  // a high surrogate alone
    std::u16string{u'a', char16_t(0xDC00)},        // a low surrogate alone
    std::u16string{char16_t(0xDBFF)},              // a high surrogate at the end
    u"\u00E9\u4E2D/</script>",
};

std::u16string member_of(IJsonObject* object, std::u16string_view name) {
    comkit::hstring text;
    EXPECT_EQ(object->GetNamedString(comkit::hstring(name).get(), text.put()), S_OK) << printable(name);
    return std::u16string(text.view());
}

TEST_F(ArgumentTexts, KeyedRequestsCarryTheTextUnchanged) {
    struct row {
        const char* name;
        bool (*call)(const comkit::hstring&);
        std::u16string_view member;
    };
    const row rows[] = {{"SetKey", ops::SetKey, u"keyName"},
                        {"IsKeySkipped", ops::IsKeySkipped, u"keyName"},
                        {"IsPackageInstalled", ops::IsPackageInstalled, u"packageFamilyName"},
                        {"LaunchUsingParameter", ops::LaunchUsingParameter, u"parameter"}};
    for (const std::u16string& text : texts) {
        const comkit::hstring argument(text);
        for (const row& r : rows) {
            FakeRpcClient rpc;
            rpc.answer(0, u"{\"result\":{\"setOperationOkay\":true,\"skip\":true,\"installed\":true,\"launched\":true}}");
            const outcome result = run([&] { r.call(argument); });
            EXPECT_EQ(result.hr, S_OK) << r.name << " " << printable(text);
            const auto calls = rpc.calls();
            ASSERT_EQ(calls.size(), 1u) << r.name << " " << printable(text);
            const auto request = parse_object(calls[0].request);
            ASSERT_TRUE(request) << r.name << " sent " << printable(calls[0].request);
            EXPECT_EQ(member_of(request.get(), r.member), text) << r.name << " " << printable(text);
        }
    }
}

TEST_F(ArgumentTexts, CatalogEventCarriesEachTextInItsPlace) {
    for (const std::u16string& text : texts) {
        const comkit::hstring argument(text);
        const comkit::hstring plain(std::u16string_view(u"plain"));
        for (int position = 0; position < 3; ++position) {
            FakeRpcClient rpc;
            run([&] {
                ops::SendPackageCatalogEvent(ops::PackageCatalogEventNative_Installing,
                                             ops::PackageCatalogEventActionNative_None, position == 0 ? argument : plain,
                                             position == 1 ? argument : plain, position == 2 ? argument : plain);
            });
            const auto calls = rpc.calls();
            ASSERT_EQ(calls.size(), 1u) << position << " " << printable(text);
            const auto request = parse_object(calls[0].request);
            ASSERT_TRUE(request) << "sent " << printable(calls[0].request);
            comkit::com_ptr<IJsonObject> parameters;
            ASSERT_EQ(request->GetNamedObject(comkit::hstring(u"catalogActionParams").get(), parameters.put()), S_OK);
            const std::u16string_view expected[] = {position == 0 ? std::u16string_view(text) : u"plain",
                                                    position == 1 ? std::u16string_view(text) : u"plain",
                                                    position == 2 ? std::u16string_view(text) : u"plain"};
            EXPECT_EQ(member_of(request.get(), u"packageFamilyName"), expected[0]) << position << " " << printable(text);
            EXPECT_EQ(member_of(parameters.get(), u"path"), expected[1]) << position << " " << printable(text);
            EXPECT_EQ(member_of(parameters.get(), u"arguments"), expected[2]) << position << " " << printable(text);
        }
    }
}

}  // namespace
}  // namespace component_tests
