#include "component_test.h"

#include <cstdlib>
#include <utility>

#include "channel/factory_cache.h"
#include "comkit/failure.h"
#include "operations/operations.h"
#include "roapi.h"
#include "thread_error.h"

namespace component_tests {
namespace {

using ABI::Windows::Data::Json::IJsonObjectStatics;
using ABI::Windows::Data::Json::IJsonValue;
namespace ops = sysprops::operations;

// The process joins the multithreaded apartment once, as an application would; the test of
// the CO_E_NOTINITIALIZED retry takes this away and expects the component to join again.
// The real RPC client's library lies beside the test, and the ".dll" walk reaches it when an
// activation of the fake fails: it must then find no service, whatever runs on this machine.
class MultithreadedApartment : public ::testing::Environment {
public:
    // Sets the directory before any test can cause the client library to be looked up. The last
    // argument of setenv replaces a value inherited from the environment.
    void SetUp() override {
        ASSERT_EQ(setenv("ZV_RPC_RUNTIME_DIR", "/nonexistent/component-tests", 1), 0);
        ASSERT_EQ(CoIncrementMTAUsage(&m_cookie), S_OK);
    }

private:
    CO_MTA_USAGE_COOKIE m_cookie = nullptr;
};

// The variable exists only so that its initialiser registers the environment before main runs.
// GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const apartment =
    ::testing::AddGlobalTestEnvironment(new MultithreadedApartment);

// Activates the statics anew on each call. A failure is recorded as a test failure, and
// parse_object checks the result for null before using it.
comkit::com_ptr<IJsonObjectStatics> json_object_statics() {
    HSTRING_HEADER header;
    HSTRING name = nullptr;
    // A string reference allocates nothing: the handle points into the header and the constant
    // name, so it must not be used after this function returns.
    WindowsCreateStringReference(comkit::as_wcstr(RuntimeClass_Windows_Data_Json_JsonObject),
                                 std::char_traits<char16_t>::length(RuntimeClass_Windows_Data_Json_JsonObject), &header,
                                 &name);
    comkit::com_ptr<IJsonObjectStatics> statics;
    EXPECT_EQ(RoGetActivationFactory(name, comkit::iid_of<IJsonObjectStatics>(), statics.put_void()), S_OK);
    return statics;
}

}  // namespace

void ComponentTest::release_caches() { sysprops::channel::release_cached_factories(); }

// Passes hr through unchanged and pairs it with what the thread holds, so it must run before
// another platform call can replace that information.
outcome read_error_info(HRESULT hr) {
    test_support::thread_error taken = test_support::take_thread_error();
    outcome result;
    result.hr = hr;
    result.has_info = taken.answered;
    result.info_code = taken.code;
    result.message = std::move(taken.message);
    return result;
}

// Meant for texts that should parse: a refusal fails the running test. Callers that go on to use
// the object check it for null first.
comkit::com_ptr<IJsonObject> parse_object(std::u16string_view text) {
    const comkit::hstring handle(text);
    comkit::com_ptr<IJsonObject> object;
    const auto statics = json_object_statics();
    if (!statics) return nullptr;
    const HRESULT hr = statics->Parse(handle.get(), object.put());
    EXPECT_EQ(hr, S_OK) << "the platform does not parse " << printable(text);
    // Clears what the parse may have left on the thread, so that a later reading does not take it
    // for its own.
    SetErrorInfo(0, nullptr);
    return object;
}

// A null object gives a marker that is not JSON, so it cannot equal the written form of a real
// object.
std::u16string stringify(IJsonObject* object) {
    if (!object) return u"<no object>";
    comkit::com_ptr<IJsonValue> value;
    EXPECT_EQ(comkit::com_ptr<IJsonObject>::copy_from(object).as(value), S_OK);
    comkit::hstring text;
    EXPECT_EQ(value->Stringify(text.put()), S_OK);
    return std::u16string(text.view());
}

// The temporary pointer lives until the end of the full expression, so the raw pointer stays valid
// while stringify uses it.
std::u16string canonical(std::u16string_view text) { return stringify(parse_object(text).get()); }

const std::vector<operation> operations = {
    {"GetWindowsLockdownMode", 0, u"{}", read_kind::number, u"sMode", u"{\"result\":{\"sMode\":1}}",
     [](const arguments&) { ops::GetWindowsLockdownMode(); }},
    {"GetRegistrationState", 2, u"{}", read_kind::number, u"registrationState",
     u"{\"result\":{\"registrationState\":2}}", [](const arguments&) { ops::GetRegistrationState(); }},
    {"SetKey", 3, u"{\"keyName\":\"first\"}", read_kind::boolean, u"setOperationOkay",
     u"{\"result\":{\"setOperationOkay\":true}}", [](const arguments& a) { ops::SetKey(a.first); }},
    {"HasBeenInSMode", 4, u"{}", read_kind::boolean, u"hasBeenInSMode", u"{\"result\":{\"hasBeenInSMode\":true}}",
     [](const arguments&) { ops::HasBeenInSMode(); }},
    {"IsKeySkipped", 5, u"{\"keyName\":\"first\"}", read_kind::boolean, u"skip", u"{\"result\":{\"skip\":true}}",
     [](const arguments& a) { ops::IsKeySkipped(a.first); }},
    {"IsPackageInstalled", 6, u"{\"packageFamilyName\":\"first\"}", read_kind::boolean, u"installed",
     u"{\"result\":{\"installed\":true}}", [](const arguments& a) { ops::IsPackageInstalled(a.first); }},
    {"SendPackageCatalogEvent", 7,
     u"{\"catalogEvent\":3,\"catalogAction\":2,\"packageFamilyName\":\"first\","
     u"\"catalogActionParams\":{\"path\":\"second\",\"arguments\":\"third\"}}",
     read_kind::nothing, u"", u"",
     [](const arguments& a) {
         ops::SendPackageCatalogEvent(ops::PackageCatalogEventNative_Updated,
                                      ops::PackageCatalogEventActionNative_Register, a.first, a.second, a.third);
     }},
    {"IsCopied", 8, u"{}", read_kind::boolean, u"copied", u"{\"result\":{\"copied\":true}}",
     [](const arguments&) { ops::IsCopied(); }},
    {"GetStartingPoint", 10, u"{}", read_kind::number, u"startingPoint", u"{\"result\":{\"startingPoint\":3}}",
     [](const arguments&) { ops::GetStartingPoint(); }},
    {"IsLaunched", 11, u"{}", read_kind::boolean, u"launched", u"{\"result\":{\"launched\":true}}",
     [](const arguments&) { ops::IsLaunched(); }},
    {"SetLaunched", 13, u"{\"launched\":true}", read_kind::response_number, u"result", u"{\"result\":1}",
     [](const arguments&) { ops::SetLaunched(true); }},
    {"LaunchUsingParameter", 17, u"{\"parameter\":\"first\"}", read_kind::boolean, u"launched",
     u"{\"result\":{\"launched\":true}}", [](const arguments& a) { ops::LaunchUsingParameter(a.first); }},
    {"Launch", 17, u"{}", read_kind::boolean, u"launched", u"{\"result\":{\"launched\":true}}",
     [](const arguments&) { ops::Launch(); }},
    {"GetSubscriptions", 20, u"{}", read_kind::result_object, u"", u"{\"result\":{}}",
     [](const arguments&) { ops::GetSubscriptions(); }},
    {"GetSleepState", 21, u"{}", read_kind::number, u"sleepState", u"{\"result\":{\"sleepState\":7}}",
     [](const arguments&) { ops::GetSleepState(); }},
    {"GetVersion", 22, u"{}", read_kind::string, u"getVersion", u"{\"result\":{\"getVersion\":\"1.0\"}}",
     [](const arguments&) { ops::GetVersion(); }},
};

// Returns copies, so a selection can be stored in test parameters independently of the table.
std::vector<operation> operations_where(bool (*applies)(const operation&)) {
    std::vector<operation> selected;
    for (const operation& op : operations) {
        if (applies(op)) selected.push_back(op);
    }
    return selected;
}

}  // namespace component_tests
