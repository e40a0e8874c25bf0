// QueryInterface, GetIids, the class name, agility and the free-threaded marshaler, all from the
// one list of interfaces a class gives to comkit::implements.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "leak_check.h"
#include "printers.h"
#include "test_objects.h"

namespace kit_tests {
namespace {

using comkit::com_ptr;

// Most checks compare live_module_objects() with a value taken at the start or follow an object
// through its interfaces, so one test does not depend on what another has counted.
class Implements : public test_support::LeakCheckedTest {};

// Returns the IUnknown identity, so that makers for different classes have one signature and fit
// into one table, and so that answers can be compared with the object directly.
template <typename D>
com_ptr<IUnknown> make_object() {
    return identity_of(comkit::make_self<D>());
}

struct Query {
    const char* object;
    com_ptr<IUnknown> (*make)();
    const char* interface_name;
    IID iid;
    bool answered;
};

// ClassicFirst shows that a classic interface at the head of the list does not hide IInspectable,
// while ClassicOnly has no WinRT interface and so no IInspectable, but is still agile.
// WeaklyReferenced offers IWeakReferenceSource but not IWeakReference. BoundToItsThread has to
// refuse both IAgileObject and IMarshal, since either would let it leave its thread.
const Query kQueries[] = {
    {"TwoInterfaces", make_object<TwoInterfaces>, "IUnknown", comkit::iid_of<IUnknown>(), true},
    {"TwoInterfaces", make_object<TwoInterfaces>, "IInspectable", comkit::iid_of<IInspectable>(), true},
    {"TwoInterfaces", make_object<TwoInterfaces>, "ITestAlpha", comkit::iid_of<ITestAlpha>(), true},
    {"TwoInterfaces", make_object<TwoInterfaces>, "ITestBeta", comkit::iid_of<ITestBeta>(), true},
    {"TwoInterfaces", make_object<TwoInterfaces>, "IAgileObject", comkit::iid_of<IAgileObject>(), true},
    {"TwoInterfaces", make_object<TwoInterfaces>, "IMarshal", comkit::iid_of<IMarshal>(), true},
    {"TwoInterfaces", make_object<TwoInterfaces>, "ITestClassic", comkit::iid_of<ITestClassic>(), false},
    {"TwoInterfaces", make_object<TwoInterfaces>, "IWeakReferenceSource", comkit::iid_of<IWeakReferenceSource>(),
     false},
    {"TwoInterfaces", make_object<TwoInterfaces>, "IWeakReference", comkit::iid_of<IWeakReference>(), false},
    {"TwoInterfaces", make_object<TwoInterfaces>, "IErrorInfo", comkit::iid_of<IErrorInfo>(), false},
    {"ClassicFirst", make_object<ClassicFirst>, "ITestClassic", comkit::iid_of<ITestClassic>(), true},
    {"ClassicFirst", make_object<ClassicFirst>, "IInspectable", comkit::iid_of<IInspectable>(), true},
    {"ClassicFirst", make_object<ClassicFirst>, "ITestAlpha", comkit::iid_of<ITestAlpha>(), true},
    {"ClassicFirst", make_object<ClassicFirst>, "ITestBeta", comkit::iid_of<ITestBeta>(), true},
    {"WeaklyReferenced", make_object<WeaklyReferenced>, "IWeakReferenceSource", comkit::iid_of<IWeakReferenceSource>(),
     true},
    {"WeaklyReferenced", make_object<WeaklyReferenced>, "IAgileObject", comkit::iid_of<IAgileObject>(), true},
    {"WeaklyReferenced", make_object<WeaklyReferenced>, "IMarshal", comkit::iid_of<IMarshal>(), true},
    {"WeaklyReferenced", make_object<WeaklyReferenced>, "IWeakReference", comkit::iid_of<IWeakReference>(), false},
    {"BoundToItsThread", make_object<BoundToItsThread>, "ITestAlpha", comkit::iid_of<ITestAlpha>(), true},
    {"BoundToItsThread", make_object<BoundToItsThread>, "IInspectable", comkit::iid_of<IInspectable>(), true},
    {"BoundToItsThread", make_object<BoundToItsThread>, "IAgileObject", comkit::iid_of<IAgileObject>(), false},
    {"BoundToItsThread", make_object<BoundToItsThread>, "IMarshal", comkit::iid_of<IMarshal>(), false},
    {"BoundToItsThread", make_object<BoundToItsThread>, "IWeakReferenceSource", comkit::iid_of<IWeakReferenceSource>(),
     false},
    {"ClassicOnly", make_object<ClassicOnly>, "ITestClassic", comkit::iid_of<ITestClassic>(), true},
    {"ClassicOnly", make_object<ClassicOnly>, "IAgileObject", comkit::iid_of<IAgileObject>(), true},
    {"ClassicOnly", make_object<ClassicOnly>, "IInspectable", comkit::iid_of<IInspectable>(), false},
    {"ClassicOnly", make_object<ClassicOnly>, "ITestAlpha", comkit::iid_of<ITestAlpha>(), false},
};

TEST_F(Implements, QueryInterfaceAnswersTheListAndNothingElse) {
    for (const Query& q : kQueries) {
        // A new object for each row, so that no answer depends on what was asked before.
        const com_ptr<IUnknown> object = q.make();
        com_ptr<IUnknown> answer;
        const HRESULT hr = object->QueryInterface(q.iid, answer.put_void());
        if (q.answered) {
            EXPECT_EQ(hr, S_OK) << q.object << " asked for " << q.interface_name;
            // Stops here on null, because the next check calls through the answer.
            ASSERT_TRUE(answer) << q.object << " asked for " << q.interface_name;
            // Same object: asking the answer for IUnknown gives the identity back.
            EXPECT_EQ(identity_of(answer), object) << q.object << " asked for " << q.interface_name;
        } else {
            EXPECT_EQ(hr, E_NOINTERFACE) << q.object << " asked for " << q.interface_name;
            // A refusal has to leave null in the slot as well as return the error.
            EXPECT_FALSE(answer) << q.object << " asked for " << q.interface_name;
        }
    }
}

TEST_F(Implements, EveryInterfaceReachesItsOwnMembers) {
    const com_ptr<ClassicFirst> object = comkit::make_self<ClassicFirst>();
    INT32 value = 0;
    // Each method is called through its own interface pointer, and the three give different
    // values: 3, 1 and 2. A pointer to the wrong part of the object would run another method and
    // show the wrong number.
    ASSERT_EQ(identity_of(object).try_as<ITestClassic>()->Classic(&value), S_OK);
    EXPECT_EQ(value, 3) << "ITestClassic";
    ASSERT_EQ(identity_of(object).try_as<ITestAlpha>()->Alpha(&value), S_OK);
    EXPECT_EQ(value, 1) << "ITestAlpha";
    ASSERT_EQ(identity_of(object).try_as<ITestBeta>()->Beta(&value), S_OK);
    EXPECT_EQ(value, 2) << "ITestBeta";
    // IInspectable is the first WinRT interface of the list: ITestBeta here.
    const auto inspectable = identity_of(object).try_as<IInspectable>();
    // Compares raw addresses on purpose. The identities would be equal for any two interfaces of
    // the object and say nothing about which one serves as IInspectable.
    EXPECT_EQ(static_cast<void*>(inspectable.get()), static_cast<void*>(identity_of(object).try_as<ITestBeta>().get()));
}

TEST_F(Implements, QueryInterfaceRefusesANullSlot) {
    const com_ptr<TwoInterfaces> object = comkit::make_self<TwoInterfaces>();
    EXPECT_EQ(object->QueryInterface(comkit::iid_of<ITestAlpha>(), nullptr), E_POINTER);
}

// CoTaskMemFree on the way out.
struct task_memory_deleter {
    // GetIids allocates its array with the COM task allocator and leaves it to the caller, so
    // delete would be the wrong way to free it.
    void operator()(IID* memory) const noexcept { CoTaskMemFree(memory); }
};
using iid_array = std::unique_ptr<IID[], task_memory_deleter>;

template <typename D>
std::vector<IID> iids_of() {
    // IInspectable is where GetIids is declared, so D must have at least one WinRT interface; for
    // another class the pointer would be null.
    const com_ptr<IInspectable> object = comkit::make_self<D>().template try_as<IInspectable>();
    ULONG count = 0;
    IID* raw = nullptr;
    EXPECT_EQ(object->GetIids(&count, &raw), S_OK);
    // Ownership is taken before the copy, so the array is freed even if building the vector
    // throws. The vector is complete before the array goes away.
    const iid_array owned(raw);
    return {owned.get(), owned.get() + count};
}

TEST_F(Implements, GetIidsListsTheWinRtInterfacesInOrder) {
    struct Case {
        const char* object;
        std::vector<IID> (*iids)();
        std::vector<IID> expected;
    };
    // The order is that of the class's own list, with classic interfaces left out: ClassicFirst
    // starts with ITestClassic but reports ITestBeta and then ITestAlpha. Agility, marshaling and
    // weak reference support are not reported either.
    const Case cases[] = {
        {"TwoInterfaces", iids_of<TwoInterfaces>, {comkit::iid_of<ITestAlpha>(), comkit::iid_of<ITestBeta>()}},
        {"ClassicFirst", iids_of<ClassicFirst>, {comkit::iid_of<ITestBeta>(), comkit::iid_of<ITestAlpha>()}},
        {"WeaklyReferenced", iids_of<WeaklyReferenced>, {comkit::iid_of<ITestAlpha>()}},
        {"BoundToItsThread", iids_of<BoundToItsThread>, {comkit::iid_of<ITestAlpha>()}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.iids(), c.expected) << c.object;
}

TEST_F(Implements, GetIidsRefusesNullSlots) {
    const com_ptr<TwoInterfaces> object = comkit::make_self<TwoInterfaces>();
    ULONG count = 0;
    IID* iids = nullptr;
    // Each slot is null in turn while the other is valid, so a check of only one of them would be
    // noticed.
    EXPECT_EQ(object->GetIids(nullptr, &iids), E_POINTER);
    EXPECT_EQ(object->GetIids(&count, nullptr), E_POINTER);
}

TEST_F(Implements, NamesItsClassAndBaseTrust) {
    const com_ptr<TwoInterfaces> object = comkit::make_self<TwoInterfaces>();
    comkit::hstring name;
    ASSERT_EQ(object->GetRuntimeClassName(name.put()), S_OK);
    EXPECT_EQ(name.view(), u"Kit.Tests.TwoInterfaces");
    // Starts with a value other than the expected one, so that BaseTrust can only have been
    // written by the call.
    TrustLevel trust = FullTrust;
    ASSERT_EQ(object->GetTrustLevel(&trust), S_OK);
    EXPECT_EQ(trust, BaseTrust);
    EXPECT_EQ(object->GetRuntimeClassName(nullptr), E_POINTER);
    EXPECT_EQ(object->GetTrustLevel(nullptr), E_POINTER);
}

TEST_F(Implements, ObjectsCountInTheModuleFromConstructionToDestruction) {
    const std::int32_t before = live_module_objects();
    com_ptr<TwoInterfaces> first = comkit::make_self<TwoInterfaces>();
    com_ptr<ClassicOnly> second = comkit::make_self<ClassicOnly>();
    EXPECT_EQ(live_module_objects(), before + 2);
    // Takes a second reference through another interface. After first.reset() this alone keeps the
    // object alive, so the count stays at two; second.reset() then lowers it to one.
    const com_ptr<ITestBeta> alias = first.try_as<ITestBeta>();
    first.reset();
    EXPECT_EQ(live_module_objects(), before + 2) << "a reference through another interface keeps it";
    second.reset();
    EXPECT_EQ(live_module_objects(), before + 1);
}

// The free-threaded marshaler is aggregated: its references are the object's.
TEST_F(Implements, TheMarshalerHoldsTheObjectAndAnswersForIt) {
    const std::int32_t before = live_module_objects();
    // Declared outside the block, so that the marshal interface outlives the last ordinary
    // reference to the object.
    com_ptr<IMarshal> marshal;
    {
        const com_ptr<TwoInterfaces> object = comkit::make_self<TwoInterfaces>();
        ASSERT_EQ(object.as(marshal), S_OK);
        ASSERT_TRUE(marshal);
        com_ptr<IMarshal> again;
        // Asks again while the first marshaler is held, so an object that made a new one each time
        // would return a different pointer.
        ASSERT_EQ(object.as(again), S_OK);
        EXPECT_EQ(again, marshal) << "one marshaler per object";
    }
    EXPECT_EQ(live_module_objects(), before + 1) << "the marshal interface alone keeps the object";
    EXPECT_TRUE(marshal.try_as<ITestAlpha>()) << "the marshaler answers the object's interfaces";
    // Reaches the identity by two ways, directly from the marshaler and through one of the
    // object's interfaces. They agree only if the marshaler passes its queries on to the object.
    EXPECT_EQ(identity_of(marshal), identity_of(marshal.try_as<ITestBeta>()));
    // Drops the last reference. The count returns to its start only if object and marshaler do not
    // keep each other alive.
    marshal.reset();
    EXPECT_EQ(live_module_objects(), before);
}

TEST_F(Implements, ObjectCreationFailsCleanlyWhenMemoryRunsOut) {
    const std::int32_t before = live_module_objects();
    // Fails the next allocation, which is the one for the object itself; the unchanged count
    // afterwards shows that nothing was counted for an object that never came to be.
    PlatformTest_FailNthCall(PlatformFault_Allocation, 1, E_OUTOFMEMORY);
    EXPECT_THROW(comkit::make_self<TwoInterfaces>(), std::bad_alloc);
    EXPECT_EQ(live_module_objects(), before);
}

// Many threads share one object; the last release destroys it once.
TEST_F(Implements, ReferencesFromManyThreadsBalance) {
    const std::int32_t before = live_module_objects();
    {
        const com_ptr<TwoInterfaces> object = comkit::make_self<TwoInterfaces>();
        // Declared after the object, so the threads are joined before the object's reference is
        // released. This is what makes it sound to capture the object by reference.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&object] {
                for (int i = 0; i < 2000; ++i) {
                    // Each round adds a reference and drops it again, 8 * 2000 = 16000 pairs in
                    // all. A lost increment would destroy the object too early, and a lost
                    // decrement would leave the count above its start.
                    const com_ptr<ITestAlpha> copy = object.try_as<ITestAlpha>();
                    INT32 value = 0;
                    copy->Alpha(&value);
                }
            });
        }
    }
    EXPECT_EQ(live_module_objects(), before);
}

}  // namespace
}  // namespace kit_tests
