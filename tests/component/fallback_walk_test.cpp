// When the platform cannot provide a factory, activation looks for a library named after the
// class: "A.B.dll" and then "A.dll" for the class "A.B.C". The probe libraries beside the test
// are registered nowhere.
#include "case_name.h"
#include "channel/factory_activation.h"
#include "component_test.h"

namespace component_tests {
namespace {

class FallbackWalk : public ComponentTest {};

struct walk {
    std::u16string_view class_name;
    std::u16string_view library;  // the library whose factory answers, empty when none does
};

constexpr walk walks[] = {
    {u"FallbackProbe.Alpha.Widget", u"FallbackProbe.Alpha"},  // found at the first name
    {u"FallbackProbe.Beta.Widget", u"FallbackProbe"},         // no FallbackProbe.Beta.dll: found after it
    {u"FallbackProbe.Alpha.Gadget", u"FallbackProbe"},        // the first library refuses: the next answers
    {u"FallbackProbe.Gamma.Widget", u""},                     // every library refuses
    {u"NoSuchLibrary.Anywhere.Widget", u""},                  // no library at all
    {u"NoDotAtAll", u""},
};

std::u16string runtime_class_name(IInspectable* object) {
    comkit::hstring name;
    EXPECT_EQ(object->GetRuntimeClassName(name.put()), S_OK);
    return std::u16string(name.view());
}

class FallbackWalkByClass : public FallbackWalk, public ::testing::WithParamInterface<walk> {};

TEST_P(FallbackWalkByClass, FindsTheLibraryByCuttingTheClassName) {
    const walk& row = GetParam();
    const comkit::hstring class_name(row.class_name);
    // What the platform alone says: the first failure, which stands when the walk finds nothing.
    comkit::com_ptr<IActivationFactory> none;
    const outcome platform = platform_outcome([&] {
        return RoGetActivationFactory(class_name.get(), comkit::iid_of<IActivationFactory>(), none.put_void());
    });
    ASSERT_TRUE(FAILED(platform.hr)) << printable(row.class_name) << " must be registered nowhere";

    comkit::com_ptr<IActivationFactory> factory;
    const outcome result =
        run([&] { factory = sysprops::channel::activate_factory<IActivationFactory>(class_name.get()); });
    if (row.library.empty()) {
        EXPECT_EQ(result.hr, platform.hr);
        EXPECT_EQ(result.message, platform.message) << printable(result.message);
        EXPECT_FALSE(factory);
    } else {
        EXPECT_EQ(result.hr, S_OK) << printable(result.message);
        ASSERT_TRUE(factory);
        EXPECT_EQ(runtime_class_name(factory.get()), row.library);
    }
}

INSTANTIATE_TEST_SUITE_P(Component, FallbackWalkByClass, ::testing::ValuesIn(walks), [](const auto& info) {
    return test_support::case_name(printable(info.param.class_name).c_str());
});

TEST_F(FallbackWalk, AFactoryWithoutTheWantedInterfaceIsNotFound) {
    const comkit::hstring class_name(std::u16string_view(u"FallbackProbe.Alpha.Widget"));
    comkit::com_ptr<IJsonObject> none;
    const outcome platform = platform_outcome(
        [&] { return RoGetActivationFactory(class_name.get(), comkit::iid_of<IJsonObject>(), none.put_void()); });
    comkit::com_ptr<IJsonObject> factory;
    const outcome result = run([&] { factory = sysprops::channel::activate_factory<IJsonObject>(class_name.get()); });
    EXPECT_EQ(result.hr, platform.hr);
    EXPECT_EQ(result.message, platform.message) << printable(result.message);
    EXPECT_FALSE(factory);
}

}  // namespace
}  // namespace component_tests
