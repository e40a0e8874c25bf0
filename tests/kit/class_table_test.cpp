// get_activation_factory(): the one DllGetActivationFactory of every library in the tree.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "comkit/class_table.h"
#include "leak_check.h"
#include "printers.h"
#include "thread_error.h"

namespace kit_tests {
namespace {

using comkit::com_ptr;

// Stands in for a real class: ActivateInstance clears the slot and answers E_NOTIMPL, because the
// tests look up and compare factories and do not activate anything.
struct PlainFactory final : comkit::implements<PlainFactory, IActivationFactory> {
    static constexpr std::u16string_view class_name = u"Kit.Tests.Plain";
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) noexcept override {
        // The result is optional here, so a null slot gets the same E_NOTIMPL without a write
        // through it.
        if (instance) *instance = nullptr;
        return E_NOTIMPL;
    }
};

// The class looked up stands second, so a lookup that stopped at the first row would miss it. Both
// rows share one maker; only the names tell them apart.
constexpr comkit::activatable_class kClasses[] = {
    {u"Kit.Tests.Other", &comkit::make_factory<PlainFactory>},
    {PlainFactory::class_name, &comkit::make_factory<PlainFactory>},
};

// What a library's build registers must name each class of its table once, in any order.
constexpr std::u16string_view kBoth[] = {u"Kit.Tests.Plain", u"Kit.Tests.Other"};
constexpr std::u16string_view kOne[] = {u"Kit.Tests.Other"};
constexpr std::u16string_view kOneTwiceOverOther[] = {u"Kit.Tests.Other", u"Kit.Tests.Other"};
constexpr std::u16string_view kThree[] = {u"Kit.Tests.Other", u"Kit.Tests.Plain", u"Kit.Tests.Third"};
constexpr comkit::activatable_class kTwiceOther[] = {
    {u"Kit.Tests.Other", &comkit::make_factory<PlainFactory>},
    {u"Kit.Tests.Other", &comkit::make_factory<PlainFactory>},
};
static_assert(comkit::serves_exactly(kClasses, kBoth), "the same classes in another order");
static_assert(!comkit::serves_exactly(kClasses, kOne), "a class of the table is not registered");
static_assert(!comkit::serves_exactly(kClasses, kThree), "a registered class is not in the table");
static_assert(!comkit::serves_exactly(kClasses, kOneTwiceOverOther), "one name twice, the other missing");
static_assert(!comkit::serves_exactly(kTwiceOther, kOneTwiceOverOther), "a table row twice");

class ClassTable : public test_support::LeakCheckedTest {};

TEST_F(ClassTable, ExactNameGetsANewFactoryEachTime) {
    const comkit::hstring name(PlainFactory::class_name);
    com_ptr<IActivationFactory> first, second;
    ASSERT_EQ(comkit::get_activation_factory(kClasses, name.get(), first.put()), S_OK);
    ASSERT_EQ(comkit::get_activation_factory(kClasses, name.get(), second.put()), S_OK);
    // Both references are still held when the pointers are compared. Had the first factory been
    // released, the second could have been given the same address.
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
}

TEST_F(ClassTable, NullResultSlotGetsEPointer) {
    const comkit::hstring name(PlainFactory::class_name);
    EXPECT_EQ(comkit::get_activation_factory(kClasses, name.get(), nullptr), E_POINTER);
}

// The module that a library's exports stand on: the unload check follows the library's live
// objects, a factory among them.
using kit_module = comkit::library_module<kClasses, kBoth>;

TEST_F(ClassTable, ModuleMayGoOnlyOnceItsObjectsAreGone) {
    ASSERT_EQ(kit_module::can_unload_now(), S_OK) << "no object lives before the first activation";
    const comkit::hstring name(PlainFactory::class_name);
    com_ptr<IActivationFactory> factory;
    ASSERT_EQ(kit_module::get_activation_factory(name.get(), factory.put()), S_OK);
    EXPECT_EQ(kit_module::can_unload_now(), S_FALSE) << "the factory lives";
    factory.reset();
    EXPECT_EQ(kit_module::can_unload_now(), S_OK);
}

struct Refused {
    const char* what;
    std::u16string name;
};

class RefusedNames : public ClassTable, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedNames, AreNotAvailableWithTheNameAsMessage) {
    const comkit::hstring name(GetParam().name);
    // The variable's own address serves as a value that is not null and is not dereferenced, so
    // the null seen afterwards must have been written by the lookup.
    IActivationFactory* sentinel = reinterpret_cast<IActivationFactory*>(&sentinel);
    IActivationFactory* factory = sentinel;
    EXPECT_EQ(comkit::get_activation_factory(kClasses, name.get(), &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr) << "null in the result slot";
    const test_support::thread_error error = test_support::take_thread_error();
    // An empty name fails with the same code but leaves no error on the thread, as there is no
    // name to report.
    EXPECT_EQ(error.present, !GetParam().name.empty());
    if (error.present) {
        EXPECT_EQ(error.code, CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(error.message, GetParam().name);
    }
}

// Each row is a near miss of Kit.Tests.Plain. That name has 15 units, so the explicit length 16
// keeps the embedded NUL as the last unit; without the length the string would end at the NUL and
// equal the valid name.
INSTANTIATE_TEST_SUITE_P(Kit, RefusedNames,
                         ::testing::Values(Refused{"lower_case", u"kit.tests.plain"},
                                           Refused{"a_prefix", u"Kit.Tests.Plai"},
                                           Refused{"longer", u"Kit.Tests.PlainX"},
                                           Refused{"embedded_nul", std::u16string(u"Kit.Tests.Plain\0", 16)},
                                           Refused{"empty", u""}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kit_tests
