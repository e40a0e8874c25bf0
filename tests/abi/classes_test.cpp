// The three runtime classes as activated by name: their factories and instances answer exactly
// their interfaces, name their class, report BaseTrust; the error names come from their slots;
// the subscriptions response stores its two strings.
#include <vector>

#include "platform_testing.h"
#include "statics_table.h"

namespace abi_tests {
namespace {

const IID some_other_iid = iid_from("0c9a5b3e-7f21-4d6e-8a90-1b2c3d4e5f60");

struct class_row {
    std::u16string_view name;
    std::vector<IID> factory_iids;     // GetIids of the factory, in order
    std::vector<IID> factory_refuses;  // besides the common refusals below
    std::vector<IID> instance_iids;    // GetIids of an instance
};

const class_row classes[] = {
    {helper_class,
     {comkit::iid_of<IActivationFactory>(), comkit::iid_of<sdk::ISystemPropertiesHelperNativeStatics>()},
     {comkit::iid_of<sdk::ISystemPropertiesHelperNative>(),
      comkit::iid_of<sdk::ISystemPropertiesServiceNativeErrorsExStatics>()},
     {comkit::iid_of<sdk::ISystemPropertiesHelperNative>()}},
    {errors_class,
     {comkit::iid_of<IActivationFactory>(), comkit::iid_of<sdk::ISystemPropertiesServiceNativeErrorsExStatics>()},
     {comkit::iid_of<sdk::ISystemPropertiesServiceNativeErrorsEx>(),
      comkit::iid_of<sdk::ISystemPropertiesHelperNativeStatics>()},
     {comkit::iid_of<sdk::ISystemPropertiesServiceNativeErrorsEx>()}},
    {response_class,
     {comkit::iid_of<IActivationFactory>()},
     {comkit::iid_of<sdk::IGetSubscriptionsResponseEx>(), comkit::iid_of<sdk::ISystemPropertiesHelperNativeStatics>()},
     {comkit::iid_of<sdk::IGetSubscriptionsResponseEx>()}},
};

// What no factory and no instance answers.
const IID refused_by_all[] = {comkit::iid_of<IAsyncInfo>(), some_other_iid, comkit::iid_of<IAsyncOperation<bool>>()};

class RuntimeClasses : public AbiTest {};

// Used for failure messages. An empty vector gives an empty text.
std::string list_of(const std::vector<IID>& iids) {
    std::string text;
    for (const IID& iid : iids) text += text_of(iid) + " ";
    return text;
}

// ActivateInstance, called by its slot.
comkit::com_ptr<IInspectable> activate_instance(IActivationFactory* factory) {
    // Starting from the sentinel separates a slot that was never written from one that was set to
    // null. Attaching the sentinel would later release a pointer to no object, so an untouched
    // slot becomes a null result.
    IInspectable* instance = result_slot<IInspectable*>::sentinel();
    // Slots 0 to 2 belong to IUnknown and 3 to 5 to IInspectable, so 6 is the first method of
    // IActivationFactory itself.
    EXPECT_EQ(call_slot(factory, 6, &instance), S_OK);
    if (instance == result_slot<IInspectable*>::sentinel()) return nullptr;
    return comkit::com_ptr<IInspectable>::attach(instance);
}

TEST_F(RuntimeClasses, FactoriesAnswerTheirInterfacesAndNoWeakReferences) {
    for (const class_row& row : classes) {
        SCOPED_TRACE(printable(row.name));
        const auto factory = factory_of<IActivationFactory>(row.name);
        ASSERT_TRUE(factory);
        const std::vector<IID> iids = iids_of(factory.get());
        EXPECT_EQ(iids, row.factory_iids) << "GetIids gives " << list_of(iids);
        for (const IID& iid : row.factory_iids) EXPECT_EQ(query(factory.get(), iid), S_OK) << text_of(iid);
        // These four are answered although GetIids does not list them; the comparison above fails
        // if one of them turns up in the list.
        for (const IID& iid : {comkit::iid_of<IUnknown>(), comkit::iid_of<IInspectable>(),
                               comkit::iid_of<IAgileObject>(), comkit::iid_of<IMarshal>()}) {
            EXPECT_EQ(query(factory.get(), iid), S_OK) << text_of(iid);
        }
        EXPECT_EQ(query(factory.get(), comkit::iid_of<IWeakReferenceSource>()), E_NOINTERFACE)
            << "factories offer no weak references";
        for (const IID& iid : row.factory_refuses) EXPECT_EQ(query(factory.get(), iid), E_NOINTERFACE) << text_of(iid);
        for (const IID& iid : refused_by_all) EXPECT_EQ(query(factory.get(), iid), E_NOINTERFACE) << text_of(iid);
        EXPECT_EQ(class_name_of(factory.get()), row.name);
        // Starts at a value other than the expected one, so a GetTrustLevel that returns S_OK
        // without writing is noticed.
        TrustLevel trust = FullTrust;
        EXPECT_EQ(factory->GetTrustLevel(&trust), S_OK);
        EXPECT_EQ(trust, BaseTrust);
        EXPECT_EQ(call_slot(factory.get(), 6, static_cast<IInspectable**>(nullptr)), E_POINTER) << "ActivateInstance";
    }
}

// The weak reference part comes last because it destroys the instance. Any strong reference taken
// earlier has to be gone by then, or the final Resolve would still find the object.
TEST_F(RuntimeClasses, InstancesAreMemberlessAndOfferWeakReferences) {
    for (const class_row& row : classes) {
        SCOPED_TRACE(printable(row.name));
        const auto factory = factory_of<IActivationFactory>(row.name);
        ASSERT_TRUE(factory);
        auto instance = activate_instance(factory.get());
        ASSERT_TRUE(instance);
        // The slot holds the instance's own interface.
        comkit::com_ptr<IUnknown> own;
        ASSERT_EQ(instance->QueryInterface(row.instance_iids.front(), own.put_void()), S_OK);
        // One object can have a different address for each interface, so equal pointers show that
        // the slot holds this interface and not just some interface of the same object.
        EXPECT_EQ(static_cast<IUnknown*>(instance.get()), own.get()) << "ActivateInstance hands out its interface";
        own.reset();
        const std::vector<IID> iids = iids_of(instance.get());
        EXPECT_EQ(iids, row.instance_iids) << "GetIids gives " << list_of(iids);
        for (const IID& iid :
             {comkit::iid_of<IUnknown>(), comkit::iid_of<IInspectable>(), comkit::iid_of<IAgileObject>(),
              comkit::iid_of<IMarshal>(), comkit::iid_of<IWeakReferenceSource>()}) {
            EXPECT_EQ(query(instance.get(), iid), S_OK) << text_of(iid);
        }
        // Factory and instance are separate objects: what the factory lists, IActivationFactory
        // included, must not be reachable from the instance.
        for (const IID& iid : row.factory_iids) EXPECT_EQ(query(instance.get(), iid), E_NOINTERFACE) << text_of(iid);
        for (const IID& iid : refused_by_all) EXPECT_EQ(query(instance.get(), iid), E_NOINTERFACE) << text_of(iid);
        EXPECT_EQ(class_name_of(instance.get()), row.name);
        TrustLevel trust = FullTrust;
        EXPECT_EQ(instance->GetTrustLevel(&trust), S_OK);
        EXPECT_EQ(trust, BaseTrust);

        // Declared outside the block so that it outlives source, which is itself a strong
        // reference to the instance and must be released before the instance can go.
        comkit::com_ptr<IWeakReference> weak;
        {
            const auto source = instance.try_as<IWeakReferenceSource>();
            ASSERT_TRUE(source);
            ASSERT_EQ(source->GetWeakReference(weak.put()), S_OK);
        }
        comkit::com_ptr<IInspectable> resolved;
        EXPECT_EQ(weak->Resolve(row.instance_iids.front(), resolved.put()), S_OK);
        EXPECT_EQ(resolved.get(), instance.get()) << "resolves to the same instance";
        // A successful Resolve gives a strong reference. Without this reset the instance would
        // survive the next line.
        resolved.reset();
        instance.reset();
        // Resolve reports S_OK for a dead object too; only the null result tells that the instance
        // has gone.
        EXPECT_EQ(weak->Resolve(row.instance_iids.front(), resolved.put()), S_OK);
        EXPECT_FALSE(resolved) << "the instance is gone";
    }
}

TEST_F(RuntimeClasses, EachActivationMakesANewInstance) {
    for (const class_row& row : classes) {
        SCOPED_TRACE(printable(row.name));
        const auto factory = factory_of<IActivationFactory>(row.name);
        ASSERT_TRUE(factory);
        const auto first = activate_instance(factory.get());
        const auto second = activate_instance(factory.get());
        // Both instances are still held here, so the second cannot simply have reused the address
        // of a freed first one. Two failed activations are both null and fail as well.
        EXPECT_NE(first.get(), second.get());
    }
}

// The position is the contract: index 3, FailedToParseJsonError, is read from slot 9 and belongs
// to code 0x20000003. Inserting a name in the middle shifts every later pair.
constexpr std::u16string_view error_names[] = {
    u"Success",
    u"FunctionNotFoundError",
    u"InternalError",
    u"FailedToParseJsonError",
    u"PackageNotInstalledError",
    u"ClientImpersonationFailedError",
    u"AppPackageEventNotSupportedError",
    u"AppPackageEventCommandNotSupportedError",
    u"FailedToPersistRequestError",
    u"DuplicateAppPackageEventError",
};

// Slot 6 + n names result code 0x20000000 + n, and is the message that the code gives.
TEST_F(RuntimeClasses, ErrorNameSlotsGiveTheMessagesOfTheirCodes) {
    const auto names = factory_of<sdk::ISystemPropertiesServiceNativeErrorsExStatics>(errors_class);
    const auto statics = factory_of<sdk::ISystemPropertiesHelperNativeStatics>(helper_class);
    ASSERT_TRUE(names);
    ASSERT_TRUE(statics);
    for (unsigned n = 0; n < std::size(error_names); ++n) {
        const unsigned slot = 6 + n;
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        HSTRING name = result_slot<HSTRING>::sentinel();
        ASSERT_EQ(call_slot(names.get(), slot, &name), S_OK);
        // Stops the test before attach, which would otherwise take ownership of a handle that is
        // no string.
        ASSERT_NE(name, result_slot<HSTRING>::sentinel());
        const comkit::hstring owned = comkit::hstring::attach(name);
        EXPECT_EQ(owned.view(), error_names[n]) << printable(owned.view());
        EXPECT_EQ(call_slot(names.get(), slot, static_cast<HSTRING*>(nullptr)), E_POINTER);
        if (n == 0) continue;  // code 0 is success and never a message
        // The body is well formed and says copied is true, so the failure can come only from the
        // code. With n = 1 the code is 0x20000001, which is positive as an INT32: a plain sign
        // test would take it for success.
        rpc.answer(static_cast<INT32>(0x20000000 + n), u"{\"result\":{\"copied\":true}}");
        boolean copied = 0;
        // Each code gives the same E_FAIL, so the message checked next is what tells one error
        // from another.
        EXPECT_EQ(call_slot(statics.get(), 9, &copied), E_FAIL);
        EXPECT_EQ(take_error_details().message, owned.view());
    }
}

// IGetSubscriptionsResponseEx: 6 get and 7 put Value1, 8 get and 9 put Value2.
class SubscriptionsResponse : public AbiTest {
protected:
    // Gives back a copy and releases the handle before returning, so a read leaves the live string
    // count as it was. The null handle and an empty string look alike as text, hence the separate
    // flag. An untouched slot yields a marker text and leaves the flag alone, which is why callers
    // start it at false.
    std::u16string get(unsigned slot, bool* null = nullptr) {
        HSTRING value = result_slot<HSTRING>::sentinel();
        EXPECT_EQ(call_slot(response.get(), slot, &value), S_OK);
        if (value == result_slot<HSTRING>::sentinel()) return u"<untouched>";
        if (null) *null = value == nullptr;
        const comkit::hstring owned = comkit::hstring::attach(value);
        return std::u16string(owned.view());
    }
    HRESULT put(unsigned slot, HSTRING value) { return call_slot(response.get(), slot, value); }

    // The factory is released when this returns, so the tests run on an instance that has outlived
    // its factory.
    void SetUp() override {
        AbiTest::SetUp();
        const auto factory = factory_of<IActivationFactory>(response_class);
        ASSERT_TRUE(factory);
        ASSERT_EQ(factory->ActivateInstance(response.put()), S_OK);
    }
    // Drops the fixture's reference; a test that has already reset it loses nothing.
    void release_objects() override { response.reset(); }

    comkit::com_ptr<IInspectable> response;
};

// other_get is the getter of the opposite field, used to show that a put does not spill over: for
// Value1 it is 8, for Value2 it is 6.
struct field_row {
    const char* name;
    unsigned get;
    unsigned put;
    unsigned other_get;
};
constexpr field_row fields[] = {{"Value1", 6, 7, 8}, {"Value2", 8, 9, 6}};

TEST_F(SubscriptionsResponse, NewInstanceReadsTheEmptyStringFromBoth) {
    ASSERT_TRUE(response);
    for (const field_row& field : fields) {
        bool null = false;
        EXPECT_EQ(get(field.get, &null), u"") << field.name;
        EXPECT_TRUE(null) << field.name << " reads the null handle";
        EXPECT_EQ(call_slot(response.get(), field.get, static_cast<HSTRING*>(nullptr)), E_POINTER) << field.name;
    }
}

TEST_F(SubscriptionsResponse, PutStoresItsOwnReferenceAndTouchesOnlyItsField) {
    ASSERT_TRUE(response);
    for (const field_row& field : fields) {
        SCOPED_TRACE(field.name);
        // Taken before any string of this turn exists. The turn ends with a null put that brings
        // the count back here, so the second field starts from the same state as the first.
        const INT64 strings = PlatformTest_LiveStrings();
        {
            const comkit::hstring value = text(u" first value ");
            EXPECT_EQ(put(field.put, value.get()), S_OK);
        }  // the caller's string goes at once
        // The caller's handle is gone, so the one string above the baseline is what the field
        // keeps alive. A field that stored the bare handle would leave the count at the baseline.
        EXPECT_EQ(PlatformTest_LiveStrings(), strings + 1) << "the field shares the caller's string";
        EXPECT_EQ(get(field.get), u" first value ");
        EXPECT_EQ(get(field.other_get), u"") << "the other field is unchanged";
        {
            const comkit::hstring value = text(u"second");
            EXPECT_EQ(put(field.put, value.get()), S_OK);
        }
        // A first value that was not released would make this strings + 2.
        EXPECT_EQ(PlatformTest_LiveStrings(), strings + 1) << "a second put releases the first value";
        EXPECT_EQ(get(field.get), u"second");
        EXPECT_EQ(put(field.put, nullptr), S_OK);
        bool null = false;
        EXPECT_EQ(get(field.get, &null), u"");
        EXPECT_TRUE(null) << "a null put stores the empty string";
        EXPECT_EQ(PlatformTest_LiveStrings(), strings);
    }
}

TEST_F(SubscriptionsResponse, PutCopiesAFastPassReference) {
    ASSERT_TRUE(response);
    for (const field_row& field : fields) {
        SCOPED_TRACE(field.name);
        std::u16string characters = u"lent for the call";
        HSTRING_HEADER header;
        HSTRING lent = nullptr;
        ASSERT_EQ(WindowsCreateStringReference(comkit::as_wcstr(characters.c_str()),
                                               static_cast<UINT32>(characters.size()), &header, &lent),
                  S_OK);
        // Counted after the reference is made, since a fast-pass string lives in header and
        // characters and allocates nothing. The one extra string below therefore comes from the
        // put.
        const INT64 strings = PlatformTest_LiveStrings();
        EXPECT_EQ(put(field.put, lent), S_OK);
        EXPECT_EQ(PlatformTest_LiveStrings(), strings + 1) << "a lent string is copied";
        // Same length, so the buffer is overwritten in place and the lent string now reads as '#'
        // units. A field still pointing at it would show them in the next read.
        characters.assign(characters.size(), u'#');
        EXPECT_EQ(get(field.get), u"lent for the call");
        EXPECT_EQ(put(field.put, nullptr), S_OK);
    }
}

TEST_F(SubscriptionsResponse, ValuesGoWithTheInstance) {
    ASSERT_TRUE(response);
    const INT64 strings = PlatformTest_LiveStrings();
    const comkit::hstring one = text(u"one"), two = text(u"two");
    // Both fields are filled before either is read, so storage shared between them would make the
    // first read return "two".
    EXPECT_EQ(put(7, one.get()), S_OK);
    EXPECT_EQ(put(9, two.get()), S_OK);
    EXPECT_EQ(get(6), u"one");
    EXPECT_EQ(get(8), u"two");
    // The fixture holds the instance's last reference, so this destroys it; the two strings left
    // are one and two, still owned by this test.
    response.reset();
    EXPECT_EQ(PlatformTest_LiveStrings(), strings + 2) << "only the caller's own references remain";
}

}  // namespace
}  // namespace abi_tests
