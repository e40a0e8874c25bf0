// Weak references of objects listed with comkit::with_weak_references.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "leak_check.h"
#include "test_objects.h"

namespace kit_tests {
namespace {

using comkit::com_ptr;

// Checks that a weak reference resolves to its object while a strong reference remains, and to
// null afterwards, without keeping the object alive. The helpers fetch and resolve the reference;
// the live count covers the object and its weak reference separately, so it shows which of them
// still exists. The last two tests repeat this with threads that race the final release and the
// creation of the weak reference.
class WeakReferences : public test_support::LeakCheckedTest {};

com_ptr<IWeakReference> weak_reference_of(const com_ptr<WeaklyReferenced>& object) {
    com_ptr<IWeakReference> reference;
    // The queried source is a temporary that lives until the end of the full expression, so it
    // holds the object throughout the call.
    EXPECT_EQ(object.try_as<IWeakReferenceSource>()->GetWeakReference(reference.put()), S_OK);
    return reference;
}

// A dead object is not an error: Resolve returns S_OK with null. Callers therefore test the
// returned pointer as well as the code.
com_ptr<ITestAlpha> resolve(const com_ptr<IWeakReference>& reference, HRESULT expected = S_OK) {
    com_ptr<IInspectable> resolved;
    EXPECT_EQ(reference->Resolve(comkit::iid_of<ITestAlpha>(), resolved.put()), expected);
    // Resolve types its result as IInspectable but stores the interface asked for by IID, which
    // makes the cast valid. detach and attach pass on the one reference without changing the
    // count.
    return com_ptr<ITestAlpha>::attach(static_cast<ITestAlpha*>(resolved.detach()));
}

TEST_F(WeakReferences, ResolveGivesTheObjectWhileItLives) {
    const com_ptr<WeaklyReferenced> object = comkit::make_self<WeaklyReferenced>();
    const com_ptr<IWeakReference> reference = weak_reference_of(object);
    ASSERT_TRUE(reference);
    const com_ptr<ITestAlpha> resolved = resolve(reference);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(identity_of(resolved), identity_of(object));
    INT32 value = 0;
    EXPECT_EQ(resolved->Alpha(&value), S_OK);
    EXPECT_EQ(value, 1);
}

TEST_F(WeakReferences, ResolveGivesNullAfterTheLastRelease) {
    const std::int32_t before = live_module_objects();
    com_ptr<WeaklyReferenced> object = comkit::make_self<WeaklyReferenced>();
    const com_ptr<IWeakReference> reference = weak_reference_of(object);
    EXPECT_EQ(live_module_objects(), before + 2) << "the object and its weak reference";
    object.reset();
    EXPECT_EQ(live_module_objects(), before + 1) << "the weak reference outlives the object";
    EXPECT_FALSE(resolve(reference, S_OK));
}

TEST_F(WeakReferences, ResolveOfAnInterfaceTheObjectLacksFails) {
    const com_ptr<WeaklyReferenced> object = comkit::make_self<WeaklyReferenced>();
    const com_ptr<IWeakReference> reference = weak_reference_of(object);
    com_ptr<IInspectable> resolved;
    // The object is alive, so a missing interface is a failure, unlike the S_OK with null that a
    // dead object gives.
    EXPECT_EQ(reference->Resolve(comkit::iid_of<ITestBeta>(), resolved.put()), E_NOINTERFACE);
    EXPECT_FALSE(resolved);
    EXPECT_EQ(reference->Resolve(comkit::iid_of<ITestAlpha>(), nullptr), E_POINTER);
}

// Once a weak reference exists it keeps the strong count: references taken before and after
// must still balance.
TEST_F(WeakReferences, StrongReferencesKeepCountingAcrossTheFirstWeakReference) {
    const std::int32_t before = live_module_objects();
    com_ptr<WeaklyReferenced> object = comkit::make_self<WeaklyReferenced>();
    com_ptr<ITestAlpha> taken_before = object.try_as<ITestAlpha>();
    const com_ptr<IWeakReference> reference = weak_reference_of(object);
    // Three strong references now exist: two from before the weak reference and one from after.
    // The older two go first, so a reference lost in the switch would destroy the object too
    // early, and one too many would keep it alive past the last reset.
    com_ptr<ITestAlpha> taken_after = object.try_as<ITestAlpha>();
    const com_ptr<IWeakReference> second = weak_reference_of(object);
    EXPECT_EQ(second, reference) << "an object has one weak reference";
    object.reset();
    taken_before.reset();
    // The resolved pointer is a temporary released at the end of this statement, so it does not
    // prolong the object's life.
    EXPECT_TRUE(resolve(reference)) << "one strong reference remains";
    taken_after.reset();
    EXPECT_FALSE(resolve(reference));
    // The object is gone; `reference` and `second` share the one weak reference that remains.
    EXPECT_EQ(live_module_objects(), before + 1);
}

TEST_F(WeakReferences, TheWeakReferenceAnswersOnlyItsOwnInterfaces) {
    const com_ptr<WeaklyReferenced> object = comkit::make_self<WeaklyReferenced>();
    const com_ptr<IWeakReference> reference = weak_reference_of(object);
    EXPECT_TRUE(reference.try_as<IUnknown>());
    EXPECT_TRUE(reference.try_as<IAgileObject>());
    EXPECT_FALSE(reference.try_as<ITestAlpha>()) << "it is not the object";
    EXPECT_NE(identity_of(reference), identity_of(object));
}

TEST_F(WeakReferences, GetWeakReferenceFailsCleanlyWhenMemoryRunsOut) {
    const com_ptr<WeaklyReferenced> object = comkit::make_self<WeaklyReferenced>();
    // Queried before the fault is armed, so that nothing in the query can use up the failure meant
    // for GetWeakReference.
    const auto source = object.try_as<IWeakReferenceSource>();
    PlatformTest_FailNthCall(PlatformFault_Allocation, 1, E_OUTOFMEMORY);
    com_ptr<IWeakReference> reference;
    EXPECT_EQ(source->GetWeakReference(reference.put()), E_OUTOFMEMORY);
    EXPECT_FALSE(reference);
    EXPECT_EQ(source->GetWeakReference(reference.put()), S_OK) << "a later attempt succeeds";
    EXPECT_TRUE(resolve(reference));
    EXPECT_EQ(source->GetWeakReference(nullptr), E_POINTER);
}

// Each round: one thread resolves as fast as it can while another drops the last reference. Every
// resolve either gets a live object or null, and the object is destroyed exactly once.
TEST_F(WeakReferences, ResolveRacesTheLastRelease) {
    const std::int32_t before = live_module_objects();
    for (int round = 0; round < 200; ++round) {
        com_ptr<WeaklyReferenced> object = comkit::make_self<WeaklyReferenced>();
        const com_ptr<IWeakReference> reference = weak_reference_of(object);
        // Both threads wait for each other here, so that resolving and releasing start as close
        // together as possible.
        std::latch start(2);
        std::jthread resolver([&] {
            start.arrive_and_wait();
            // Usually left through the null check once the object is gone; the limit keeps the
            // loop finite. `resolved` is released on every pass, so this thread may be the one
            // that drops the last strong reference and destroys the object.
            for (int attempt = 0; attempt < 100000; ++attempt) {
                com_ptr<IInspectable> resolved;
                if (reference->Resolve(comkit::iid_of<ITestAlpha>(), resolved.put()) != S_OK) break;
                if (!resolved) break;
                INT32 value = 0;
                // Calls into the object to use what Resolve returned: a pointer to an object
                // already destroyed could crash here or trip a memory checker.
                static_cast<ITestAlpha*>(resolved.get())->Alpha(&value);
            }
        });
        start.arrive_and_wait();
        object.reset();
        // Until the resolver has finished it may hold a strong reference, so null is certain only
        // after the join.
        resolver.join();
        EXPECT_FALSE(resolve(reference)) << "round " << round;
    }
    // Each round's weak reference ends with the round, so the count must return exactly to where
    // it began; a missed or repeated destruction would shift it.
    EXPECT_EQ(live_module_objects(), before);
}

// The first weak reference replaces the inline count while other threads take and drop
// references: none of them may be lost.
TEST_F(WeakReferences, TheFirstWeakReferenceRacesReferenceCounting) {
    const std::int32_t before = live_module_objects();
    for (int round = 0; round < 100; ++round) {
        com_ptr<WeaklyReferenced> object = comkit::make_self<WeaklyReferenced>();
        // Two counting threads and this one, which creates the weak reference while they run.
        std::latch start(3);
        std::vector<std::jthread> counters;
        for (int t = 0; t < 2; ++t) {
            counters.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 0; i < 200; ++i) {
                    // Takes a reference and drops it at the end of the pass: 2 threads * 200
                    // passes give 400 balanced pairs a round. The threads only read `object`
                    // itself; what they contend for is its count.
                    const com_ptr<ITestAlpha> copy = object.try_as<ITestAlpha>();
                }
            });
        }
        start.arrive_and_wait();
        const com_ptr<IWeakReference> reference = weak_reference_of(object);
        // Destroying a jthread joins it, so no thread still reads `object` when it is reset on the
        // next line.
        counters.clear();
        object.reset();
        // A lost release would leave the object alive and resolvable here.
        EXPECT_FALSE(resolve(reference)) << "round " << round;
    }
    EXPECT_EQ(live_module_objects(), before);
}

}  // namespace
}  // namespace kit_tests
