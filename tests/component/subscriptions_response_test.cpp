// GetSubscriptionsResponseEx: two string fields, set and read through the default interface.
#include "component_test.h"
#include "operations/operations.h"
#include "platform_testing.h"
#include "classes/subscriptions_response.h"

namespace component_tests {
namespace {

using ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK::IGetSubscriptionsResponseEx;

class SubscriptionsResponse : public ComponentTest {
protected:
    // Goes through the class's factory and then asks the new object for the interface. The checks
    // are EXPECT because gtest's ASSERT cannot stand in a function that returns a value.
    comkit::com_ptr<IGetSubscriptionsResponseEx> make() {
        comkit::com_ptr<IInspectable> instance;
        EXPECT_EQ(sysprops::types::make_subscriptions_response_factory()->ActivateInstance(instance.put()), S_OK);
        comkit::com_ptr<IGetSubscriptionsResponseEx> response;
        EXPECT_EQ(instance.as(response), S_OK);
        return response;
    }
};

using getter = HRESULT (IGetSubscriptionsResponseEx::*)(HSTRING*);
using putter = HRESULT (IGetSubscriptionsResponseEx::*)(HSTRING);
// One property as its name and its two accessors, so that each test body is written once and
// reaches the property through pointers to members.
struct field {
    const char* name;
    getter get;
    putter put;
};
constexpr field fields[] = {
    {"Value1", &IGetSubscriptionsResponseEx::get_Value1, &IGetSubscriptionsResponseEx::put_Value1},
    {"Value2", &IGetSubscriptionsResponseEx::get_Value2, &IGetSubscriptionsResponseEx::put_Value2},
};

comkit::hstring read(IGetSubscriptionsResponseEx* response, const field& f) {
    // The starting value is not null, so a getter that left the out parameter alone for an empty
    // field would fail the null checks.
    HSTRING raw = reinterpret_cast<HSTRING>(1);  // the getter clears it first
    EXPECT_EQ((response->*f.get)(&raw), S_OK) << f.name;
    return comkit::hstring::attach(raw);
}

// The parameter is the field's place in `fields`; the other field is the one left.
class SubscriptionsField : public SubscriptionsResponse, public ::testing::WithParamInterface<int> {
protected:
    const field& f = fields[GetParam()];
    // Parameter 0 picks fields[1] and parameter 1 picks fields[0]. This holds for two entries
    // only: a third would give index -1.
    const field& other = fields[1 - GetParam()];
};

TEST_P(SubscriptionsField, StartsEmptyAndNullStaysNull) {
    const auto response = make();
    EXPECT_EQ(read(response.get(), f).get(), nullptr) << "when new";
    const comkit::hstring text(std::u16string_view(u"text"));
    EXPECT_EQ((response.get()->*f.put)(text.get()), S_OK);
    EXPECT_EQ((response.get()->*f.put)(nullptr), S_OK);
    EXPECT_EQ(read(response.get(), f).get(), nullptr) << "after a null put";
    EXPECT_EQ((response.get()->*f.get)(nullptr), E_POINTER);
}

TEST_P(SubscriptionsField, CopiesALentStringAndSharesAHeapString) {
    const auto response = make();
    char16_t lent[] = u"lent text";
    HSTRING_HEADER header;
    HSTRING reference = nullptr;
    // The length 9 leaves out the terminating null. The string has no characters of its own: it
    // points at lent and lives in header, so a put that merely kept the handle would show the X
    // written below.
    ASSERT_EQ(WindowsCreateStringReference(comkit::as_wcstr(lent), 9, &header, &reference), S_OK);
    EXPECT_EQ((response.get()->*f.put)(reference), S_OK);
    lent[0] = u'X';  // the caller's characters change once the call is over
    const comkit::hstring copied = read(response.get(), f);
    EXPECT_EQ(copied.view(), u"lent text");
    EXPECT_NE(copied.get(), reference);

    const comkit::hstring heap(std::u16string_view(u"heap text"));
    EXPECT_EQ((response.get()->*f.put)(heap.get()), S_OK);
    EXPECT_EQ(read(response.get(), f).get(), heap.get()) << "one more reference to the same string";
}

TEST_P(SubscriptionsField, ReleasesTheFirstValueOnASecondPutAndLeavesTheOtherField) {
    const auto response = make();
    const comkit::hstring kept(std::u16string_view(u"other field"));
    EXPECT_EQ((response.get()->*other.put)(kept.get()), S_OK) << other.name;

    const std::int64_t strings = PlatformTest_LiveStrings();
    {
        // The inner scope drops the test's own reference, which leaves the field as the only
        // holder of the string.
        const comkit::hstring first(std::u16string_view(u"first"));
        EXPECT_EQ((response.get()->*f.put)(first.get()), S_OK);
    }
    EXPECT_EQ(PlatformTest_LiveStrings(), strings + 1) << "holds the first value";
    const comkit::hstring second(std::u16string_view(u"second"));
    EXPECT_EQ((response.get()->*f.put)(second.get()), S_OK);
    // The second value is one string although both the test and the field hold it. With the first
    // still alive the count would be strings + 2.
    EXPECT_EQ(PlatformTest_LiveStrings(), strings + 1) << "released the first value";
    EXPECT_EQ(read(response.get(), f).view(), u"second");
    EXPECT_EQ(read(response.get(), other).get(), kept.get()) << other.name << " is untouched";
}

TEST_P(SubscriptionsField, KeepsThePreviousValueWhenTheCopyFails) {
    const auto response = make();
    const comkit::hstring previous(std::u16string_view(u"previous"));
    EXPECT_EQ((response.get()->*f.put)(previous.get()), S_OK);
    HSTRING_HEADER header;
    HSTRING reference = nullptr;
    ASSERT_EQ(WindowsCreateStringReference(comkit::as_wcstr(u"lent"), 4, &header, &reference), S_OK);
    // Armed only now, so that the strings made above do not use up the fault and call 1 is the
    // copy inside the put. The put needs a reference string here, because a heap string is shared
    // and creates nothing that could fail.
    PlatformTest_FailNthCall(PlatformFault_StringCreate, 1, E_OUTOFMEMORY);
    EXPECT_EQ((response.get()->*f.put)(reference), E_OUTOFMEMORY);
    PlatformTest_ClearFaults();
    EXPECT_EQ(read(response.get(), f).get(), previous.get());
}

// Range leaves out its end, so the parameters are 0 and 1, the two places in fields.
INSTANTIATE_TEST_SUITE_P(Component, SubscriptionsField, ::testing::Range(0, 2),
                         [](const auto& info) { return std::string(fields[info.param].name); });

}  // namespace
}  // namespace component_tests
