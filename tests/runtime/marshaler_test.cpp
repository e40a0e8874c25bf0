/*
 * Checks the object that CoCreateFreeThreadedMarshaler returns, both aggregated into an outer
 * object and standing alone. The tests reach its IMarshal by querying the inner IUnknown, then
 * query back from IMarshal to see which object controls identity. The outer is a probe whose
 * reference count can be read, so counts before and after a step show who is kept alive. The last
 * test reaches IMarshal through an object that does not opt out with non_agile.
 */
#include "comkit/implements.h"
#include "leak_check.h"
#include "platform_testing.h"
#include "runtime_test_support.h"

namespace {

using comkit::com_ptr;
using runtime_tests::ITestProbe;
using runtime_tests::probe;

class FreeThreadedMarshaler : public test_support::LeakCheckedTest {};

TEST_F(FreeThreadedMarshaler, AggregatedMarshalBelongsToTheOuterObject) {
    const auto outer = comkit::make_self<probe>();
    // Both baselines are taken before the marshaler exists, so the later checks are relative to
    // them and do not depend on the starting values.
    const ULONG alone = outer->references();
    const INT64 objects = PlatformTest_LiveObjects();
    com_ptr<IUnknown> inner;
    ASSERT_EQ(CoCreateFreeThreadedMarshaler(outer->identity(), inner.put()), S_OK);
    EXPECT_EQ(PlatformTest_LiveObjects(), objects + 1) << "the marshaler is a runtime object";
    // An outer object normally owns its inner one, so a counted reference back would form a cycle
    // that keeps both alive.
    EXPECT_EQ(outer->references(), alone) << "the inner object holds no reference on the outer";

    com_ptr<IUnknown> innerIdentity;
    ASSERT_EQ(inner->QueryInterface(comkit::iid_of<IUnknown>(), innerIdentity.put_void()), S_OK);
    EXPECT_EQ(innerIdentity, inner) << "the inner IUnknown is its own";

    com_ptr<IMarshal> marshal;
    ASSERT_EQ(inner.as(marshal), S_OK);
    EXPECT_EQ(outer->references(), alone + 1) << "IMarshal counts on the outer";
    com_ptr<ITestProbe> back;
    ASSERT_EQ(marshal.as(back), S_OK) << "IMarshal answers for the outer";
    EXPECT_EQ(static_cast<void*>(back.get()), static_cast<void*>(outer.get()));
    // back and marshal each hold a count on the outer, so both must go before it can return to its
    // baseline.
    back.reset();
    marshal.reset();
    EXPECT_EQ(outer->references(), alone) << "released through the outer";
}

TEST_F(FreeThreadedMarshaler, WithoutAnOuterTheInnerControls) {
    com_ptr<IUnknown> inner;
    ASSERT_EQ(CoCreateFreeThreadedMarshaler(nullptr, inner.put()), S_OK);
    com_ptr<IMarshal> marshal;
    ASSERT_EQ(inner.as(marshal), S_OK);
    com_ptr<IUnknown> identity;
    ASSERT_EQ(marshal.as(identity), S_OK);
    EXPECT_EQ(identity, inner);
    // After these two resets marshal holds the last reference, so DisconnectObject runs on an
    // object that IMarshal alone keeps alive.
    inner.reset();
    identity.reset();
    EXPECT_EQ(marshal->DisconnectObject(0), S_OK) << "the marshal keeps the object alive";
    EXPECT_EQ(CoCreateFreeThreadedMarshaler(nullptr, nullptr), E_POINTER);
}

TEST_F(FreeThreadedMarshaler, CrossProcessMembersAreNotImplemented) {
    com_ptr<IUnknown> inner;
    ASSERT_EQ(CoCreateFreeThreadedMarshaler(nullptr, inner.put()), S_OK);
    com_ptr<IMarshal> marshal;
    ASSERT_EQ(inner.as(marshal), S_OK);
    CLSID clsid{1, 0, 0, {}};
    DWORD size = 7;
    // Starts non-null so that the null check after UnmarshalInterface proves a write.
    void* object = &size;
    EXPECT_EQ(marshal->GetUnmarshalClass(comkit::iid_of<IUnknown>(), nullptr, 0, nullptr, 0, &clsid), E_NOTIMPL);
    EXPECT_EQ(marshal->GetMarshalSizeMax(comkit::iid_of<IUnknown>(), nullptr, 0, nullptr, 0, &size), E_NOTIMPL);
    EXPECT_EQ(marshal->MarshalInterface(nullptr, comkit::iid_of<IUnknown>(), nullptr, 0, nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(marshal->UnmarshalInterface(nullptr, comkit::iid_of<IUnknown>(), &object), E_NOTIMPL);
    EXPECT_EQ(object, nullptr) << "the result slot is cleared";
    EXPECT_EQ(marshal->ReleaseMarshalData(nullptr), E_NOTIMPL);
}

// What the kit does for every agile object: answer IMarshal through the runtime's marshaler.
struct agile_probe final : comkit::implements<agile_probe, ITestProbe> {};

TEST_F(FreeThreadedMarshaler, AgileObjectsOfTheKitAnswerIMarshal) {
    const auto object = comkit::make_self<agile_probe>();
    com_ptr<IMarshal> marshal;
    ASSERT_EQ(object->QueryInterface(comkit::iid_of<IMarshal>(), marshal.put_void()), S_OK);
    com_ptr<ITestProbe> back;
    ASSERT_EQ(marshal.as(back), S_OK);
    EXPECT_EQ(static_cast<void*>(back.get()), static_cast<void*>(object.get()));
}

}  // namespace
