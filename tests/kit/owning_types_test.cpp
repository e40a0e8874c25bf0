// The owning types that every other piece relies on: com_ptr and hstring.
#include <gtest/gtest.h>

#include <string_view>

#include "comkit/hstring.h"
#include "comkit/result_slot.h"
#include "leak_check.h"
#include "platform_testing.h"
#include "test_objects.h"

namespace kit_tests {
namespace {

using comkit::com_ptr;
using comkit::hstring;
using namespace std::string_view_literals;

// The members below take their baselines while the test object is constructed, so strings and
// objects already alive at that point do not show up in a test's numbers.
class OwningTypes : public test_support::LeakCheckedTest {
protected:
    std::int32_t m_objects = live_module_objects();
    std::int64_t m_strings = PlatformTest_LiveStrings();

    // Both differences are signed: releasing something older than the fixture gives a negative
    // number instead of wrapping round.
    std::int32_t new_objects() const { return live_module_objects() - m_objects; }
    std::int64_t new_strings() const { return PlatformTest_LiveStrings() - m_strings; }
};

TEST_F(OwningTypes, ComPtrCopiesShareAndMovesTransfer) {
    com_ptr<TwoInterfaces> first = comkit::make_self<TwoInterfaces>();
    com_ptr<TwoInterfaces> copy = first;
    // With the first pointer gone, only the copy can keep the object alive. A copy that had taken
    // no reference would leave the count at 0 here.
    first.reset();
    EXPECT_EQ(new_objects(), 1) << "the copy holds its own reference";

    com_ptr<TwoInterfaces> moved = std::move(copy);
    EXPECT_FALSE(copy) << "a moved-from pointer is empty";
    EXPECT_EQ(new_objects(), 1);
    // This is the last owner. Had the move added a reference without giving one up, the object
    // would outlive this reset and the count would stay at 1.
    moved.reset();
    EXPECT_EQ(new_objects(), 0) << "a move takes no reference of its own";
}

TEST_F(OwningTypes, ComPtrAssignmentReleasesWhatItHeld) {
    com_ptr<TwoInterfaces> target = comkit::make_self<TwoInterfaces>();
    const com_ptr<TwoInterfaces> other = comkit::make_self<TwoInterfaces>();
    // Two objects are alive before this line. The one that target held loses its only reference,
    // so the count drops from 2 to 1.
    target = other;
    EXPECT_EQ(new_objects(), 1) << "copy assignment released the old object";
    EXPECT_EQ(target, other);
    // Assigning through an alias still reaches the self-assignment case, while a literal target =
    // target can draw a compiler warning.
    const com_ptr<TwoInterfaces>& same = target;
    target = same;
    EXPECT_EQ(new_objects(), 1) << "self-assignment keeps the object";
    // Here target and `other` share one object. Replacing target's reference leaves the one in
    // `other`, so the new object brings the count to 2.
    target = comkit::make_self<TwoInterfaces>();
    EXPECT_EQ(new_objects(), 2) << "move assignment took the new object and kept `other`";
}

TEST_F(OwningTypes, ComPtrPutReleasesBeforeHandingOutTheSlot) {
    // The pointer from make_self is a temporary that ends with this statement, so slot keeps the
    // only reference and the count can fall to 0 when put lets go.
    com_ptr<ITestAlpha> slot = comkit::as_interface<ITestAlpha>(comkit::make_self<TwoInterfaces>());
    EXPECT_EQ(new_objects(), 1);
    ITestAlpha** raw = slot.put();
    EXPECT_EQ(*raw, nullptr) << "the slot starts empty";
    EXPECT_EQ(new_objects(), 0) << "put released the old object";
    const com_ptr<TwoInterfaces> object = comkit::make_self<TwoInterfaces>();
    // QueryInterface stores a pointer that already carries a reference for the caller. The slot
    // owns that reference as it stands and must not add another.
    ASSERT_EQ(object->QueryInterface(comkit::iid_of<ITestAlpha>(), slot.put_void()), S_OK);
    // The two pointers have different interface types and may differ in address even for one
    // object. COM promises a stable pointer only for IUnknown, so identities are compared.
    EXPECT_EQ(identity_of(slot), identity_of(object));
}

TEST_F(OwningTypes, ComPtrAttachTakesOverAndCopyFromShares) {
    com_ptr<TwoInterfaces> object = comkit::make_self<TwoInterfaces>();
    {
        const auto shared = com_ptr<TwoInterfaces>::copy_from(object.get());
        EXPECT_EQ(shared, object);
    }
    EXPECT_EQ(new_objects(), 1) << "copy_from gave back only its own reference";
    {
        // The single reference travels as a raw pointer from detach to attach. If attach added one
        // of its own, the object would survive this block and the count below would be 1.
        const auto taken = com_ptr<TwoInterfaces>::attach(object.detach());
        EXPECT_FALSE(object) << "detach leaves the pointer empty";
    }
    EXPECT_EQ(new_objects(), 0) << "attach released the reference it took over";
}

TEST_F(OwningTypes, ComPtrQueriesReportTheirResult) {
    const com_ptr<TwoInterfaces> object = comkit::make_self<TwoInterfaces>();
    com_ptr<ITestClassic> classic;
    EXPECT_EQ(object.as(classic), E_NOINTERFACE);
    EXPECT_FALSE(object.try_as<ITestClassic>());
    com_ptr<ITestBeta> beta;
    EXPECT_EQ(object.as(beta), S_OK);
    EXPECT_TRUE(beta);
    // With no object to ask, `as` answers E_POINTER, which differs from the E_NOINTERFACE of an
    // object that lacks the interface. The try_as form returns an empty pointer in both cases.
    const com_ptr<ITestAlpha> empty;
    EXPECT_FALSE(empty.try_as<ITestBeta>());
    EXPECT_EQ(empty.as(beta), E_POINTER);
}

TEST_F(OwningTypes, HstringTakeArgumentCopiesAFastPassReference) {
    static constexpr char16_t text[] = u"fast pass";
    // The reference string is built inside this header and points at text, so both must outlive
    // every use of the handle.
    HSTRING_HEADER header{};
    HSTRING reference = nullptr;
    ASSERT_EQ(WindowsCreateStringReference(comkit::as_wcstr(text), 9, &header, &reference), S_OK);
    const hstring kept = hstring::take_argument(reference);
    EXPECT_NE(kept.get(), reference) << "a reference's characters stay the caller's: the kit copies them";
    EXPECT_NE(kept.view().data(), text);
    EXPECT_EQ(kept.view(), u"fast pass");
    // The one new string is the copy in kept; the fast-pass reference does not add to the
    // platform's count.
    EXPECT_EQ(new_strings(), 1);
}

TEST_F(OwningTypes, HstringTakeArgumentSharesAHeapString) {
    const hstring original(u"heap");
    const hstring kept = hstring::take_argument(original.get());
    EXPECT_EQ(kept.get(), original.get()) << "one more reference to the same string";
    EXPECT_EQ(new_strings(), 1);
    EXPECT_EQ(hstring::take_argument(nullptr).get(), nullptr) << "null stays null";
}

TEST_F(OwningTypes, HstringKeepsEveryUnit) {
    // The sv suffix fixes each length at compile time, so embedded and trailing nulls count:
    // u"a\0b"sv has three units, where a null-terminated reading would stop after one. The
    // unpaired surrogate is not valid UTF-16 and must still pass through unchanged.
    const std::u16string_view texts[] = {u"a\0b"sv, u"\xD800 lone"sv, u"\0"sv, u"end\0"sv};
    for (const std::u16string_view text : texts) {
        const hstring value(text);
        EXPECT_EQ(value.view(), text) << "length " << text.size();
        EXPECT_EQ(value.size(), text.size()) << "length " << text.size();
        // This reads one unit past the reported size, where a terminator must follow the text even
        // if the text itself ends in a null.
        EXPECT_EQ(value.view().data()[text.size()], u'\0') << "length " << text.size();
    }
    const hstring empty(u""sv);
    EXPECT_EQ(empty.get(), nullptr) << "the empty string is the null handle";
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.view(), u"");
}

TEST_F(OwningTypes, HstringCopiesShareAndMovesTransfer) {
    hstring original(u"shared");
    hstring copy = original;
    EXPECT_EQ(copy.get(), original.get());
    EXPECT_EQ(new_strings(), 1);
    hstring moved = std::move(original);
    EXPECT_TRUE(original.empty()) << "a moved-from string is empty";
    original = copy;
    EXPECT_EQ(original, moved);
    // The string "shared" lives on in original and moved, so giving copy a different one makes two
    // live strings.
    copy = hstring(u"other");
    EXPECT_EQ(new_strings(), 2);
    const hstring& same = copy;
    // Only copy owns "other" now, so an assignment that released before it took its new reference
    // would destroy the text.
    copy = same;
    EXPECT_EQ(copy, u"other"sv) << "self-assignment keeps the text";
}

TEST_F(OwningTypes, HstringPutAndDetachHandOverOwnership) {
    hstring value(u"first");
    HSTRING* slot = value.put();
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(new_strings(), 0) << "put released the old string";
    // The slot points into value, so the new handle lands there directly and value frees it later.
    // The length of 6 leaves out the terminator.
    ASSERT_EQ(WindowsCreateString(comkit::as_wcstr(u"second"), 6, slot), S_OK);
    EXPECT_EQ(value, u"second"sv);
    HSTRING result = nullptr;
    comkit::hand_over(std::move(value), &result);
    EXPECT_TRUE(value.empty());
    // After hand_over the reference sits in a raw handle that nothing frees. Attaching it gives it
    // an owner again; otherwise the fixture would report a leaked string.
    const hstring owner = hstring::attach(result);
    EXPECT_EQ(owner, u"second"sv);
    EXPECT_EQ(new_strings(), 1);
}

TEST_F(OwningTypes, HstringCreationFailureThrowsThePlatformFailure) {
    // The fault must be armed before the constructor runs: it makes the first string creation from
    // here on fail with this code.
    PlatformTest_FailNthCall(PlatformFault_StringCreate, 1, E_OUTOFMEMORY);
    try {
        const hstring value(u"never");
        ADD_FAILURE() << "no failure";
    } catch (const comkit::platform_failure& failure) {
        EXPECT_EQ(failure.code(), E_OUTOFMEMORY);
    }
    EXPECT_EQ(new_strings(), 0);
}

}  // namespace
}  // namespace kit_tests
