// DllGetActivationFactory resolved by name from the library, as the platform calls it: exact
// matching of the class name, a new factory for every call, each one an object of the library.
#include "platform_testing.h"
#include "statics_table.h"

namespace abi_tests {
namespace {

// Calls the export directly, so the tests see the HRESULT, the result slot and the error
// information just as the export leaves them, without the runtime in between.
class ActivationEntry : public AbiTest {
protected:
    struct answer {
        HRESULT hr;
        // Kept apart from factory, which is empty both when the export wrote null and when it
        // wrote nothing.
        bool null_slot;
        comkit::com_ptr<IActivationFactory> factory;
        error_details error;
    };

    // The name goes in as a heap string of exactly these units.
    static answer get(std::u16string_view units) {
        const comkit::hstring name(units);
        return get(name.get());
    }
    static answer get(HSTRING name) {
        IActivationFactory* factory = result_slot<IActivationFactory*>::sentinel();
        // Clears what an earlier call left on this thread, so any error found afterwards belongs
        // to this call.
        SetErrorInfo(0, nullptr);
        const HRESULT hr = component_exports().get_activation_factory(name, &factory);
        answer result{hr, factory == nullptr, nullptr, take_error_details()};
        // Ownership is taken only of a pointer that the export wrote; the sentinel must never be
        // released.
        if (factory && factory != result_slot<IActivationFactory*>::sentinel()) {
            result.factory = comkit::com_ptr<IActivationFactory>::attach(factory);
        }
        return result;
    }
};

TEST_F(ActivationEntry, EachClassNameGivesItsFactory) {
    for (const std::u16string_view name : {helper_class, errors_class, response_class}) {
        const answer got = get(name);
        ASSERT_EQ(got.hr, S_OK) << printable(name);
        ASSERT_TRUE(got.factory) << printable(name);
        EXPECT_EQ(class_name_of(got.factory.get()), name);
        EXPECT_EQ(query(got.factory.get(), comkit::iid_of<IActivationFactory>()), S_OK);
        // The platform may pass a fast-pass reference as well.
        HSTRING_HEADER header;
        HSTRING reference = nullptr;
        // The call requires a NUL right after the given length, which a string_view alone does not
        // promise, so each of these names must view a terminated string.
        ASSERT_EQ(WindowsCreateStringReference(comkit::as_wcstr(name.data()), static_cast<UINT32>(name.size()), &header,
                                               &reference),
                  S_OK);
        const answer by_reference = get(reference);
        EXPECT_EQ(by_reference.hr, S_OK) << "by a fast-pass reference: " << printable(name);
    }
}

// The helper's class name with one change.
std::u16string helper_name(std::u16string_view suffix, std::size_t drop = 0) {
    // Cuts drop units from the end, then appends the suffix: 1 with an empty suffix gives a prefix
    // of the name, 1 with "E" replaces its last unit.
    std::u16string name(helper_class.substr(0, helper_class.size() - drop));
    // Appends by length, so a suffix that consists of a NUL is kept.
    name.append(suffix.data(), suffix.size());
    return name;
}

std::u16string lower_case(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& unit : lower) {
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
    return lower;
}

TEST_F(ActivationEntry, OnlyTheExactNameMatches) {
    struct near_miss {
        const char* what;
        std::u16string name;
    };
    // The rows cover matches that ignore case, compare only a prefix or stop at a NUL. The NUL row
    // needs its explicit length of 1: taken as a C string it would be empty and give the correct
    // name.
    const near_miss rows[] = {
        {"lower case", lower_case(helper_class)},
        {"trailing blank", helper_name(u" ")},
        {"without its namespace", u"SystemPropertiesHelperNative"},
        {"a prefix", helper_name(u"", 1)},
        {"the namespace alone", u"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK"},
        {"longer", helper_name(u"Statics")},
        {"an embedded NUL at the end", helper_name(std::u16string_view(u"\0", 1))},
        {"the last unit changed", helper_name(u"E", 1)},
        {"the RPC client's class", u"ZVRpcClient_Native.RpcClient"},
    };
    for (const near_miss& row : rows) {
        SCOPED_TRACE(row.what);
        const answer got = get(row.name);
        EXPECT_EQ(got.hr, CLASS_E_CLASSNOTAVAILABLE) << hex(got.hr);
        EXPECT_TRUE(got.null_slot) << "null in the result slot";
        EXPECT_TRUE(got.error.present);
        // Compares whole strings by length, so the message must keep the embedded NUL too.
        EXPECT_EQ(got.error.message, row.name) << "the message is the name as passed: " << printable(got.error.message);
        EXPECT_EQ(got.error.code, CLASS_E_CLASSNOTAVAILABLE);
    }
    EXPECT_EQ(can_unload_now(), S_OK) << "a refused name creates nothing";
}

TEST_F(ActivationEntry, NullOrEmptyNameIsRefusedWithoutAMessage) {
    // Windows treats a null HSTRING as the empty string, so both forms must get the same answer.
    // The code is that of an unknown name, but here no error information goes with it.
    for (const bool empty_heap_string : {false, true}) {
        SCOPED_TRACE(empty_heap_string ? "empty name" : "null name");
        const answer got = empty_heap_string ? get(std::u16string_view()) : get(static_cast<HSTRING>(nullptr));
        EXPECT_EQ(got.hr, CLASS_E_CLASSNOTAVAILABLE) << hex(got.hr);
        EXPECT_TRUE(got.null_slot);
        EXPECT_FALSE(got.error.present) << "no message: " << printable(got.error.message);
    }
}

TEST_F(ActivationEntry, NullResultPointerGetsEPointer) {
    const comkit::hstring name(helper_class);
    // Bypasses get, which passes a valid slot in every case.
    EXPECT_EQ(component_exports().get_activation_factory(name.get(), nullptr), E_POINTER);
    EXPECT_EQ(can_unload_now(), S_OK);
}

TEST_F(ActivationEntry, FactoryThatCannotBeAllocatedGivesEOutOfMemory) {
    for (const std::u16string_view name : {helper_class, errors_class, response_class}) {
        SCOPED_TRACE(printable(name));
        // Made before the fault is armed; otherwise the string could take the failing first
        // allocation in place of the factory.
        const comkit::hstring heap_name(name);
        PlatformTest_FailNthCall(PlatformFault_Allocation, 1, E_OUTOFMEMORY);
        const answer got = get(heap_name.get());
        // Disarmed before the checks, so that their own allocations cannot fail.
        PlatformTest_ClearFaults();
        EXPECT_EQ(got.hr, E_OUTOFMEMORY) << hex(got.hr);
        EXPECT_TRUE(got.null_slot);
        EXPECT_FALSE(got.error.present);
        EXPECT_EQ(can_unload_now(), S_OK) << "nothing was created";
    }
}

// The live count is seen through DllCanUnloadNow: each factory keeps the library until it goes.
TEST_F(ActivationEntry, EveryCallMakesItsOwnFactoryAndCountsIt) {
    for (const std::u16string_view name : {helper_class, errors_class, response_class}) {
        SCOPED_TRACE(printable(name));
        // An object left over from before would keep the library loaded and make the S_FALSE
        // answers below prove nothing.
        ASSERT_EQ(can_unload_now(), S_OK);
        answer first = get(name);
        answer second = get(name);
        ASSERT_TRUE(first.factory && second.factory);
        // COM guarantees one IUnknown pointer per object, so comparing these settles whether the
        // two factories are distinct, whichever interface pointers were returned.
        comkit::com_ptr<IUnknown> first_identity, second_identity;
        first.factory->QueryInterface(comkit::iid_of<IUnknown>(), first_identity.put_void());
        second.factory->QueryInterface(comkit::iid_of<IUnknown>(), second_identity.put_void());
        EXPECT_NE(first_identity.get(), second_identity.get()) << "two calls, two factories";
        // Each identity is a reference of its own and would keep its factory alive past the resets
        // below. The answers then go S_FALSE with two factories, S_FALSE with one and S_OK with
        // none.
        first_identity.reset();
        second_identity.reset();
        EXPECT_EQ(can_unload_now(), S_FALSE);
        first.factory.reset();
        EXPECT_EQ(can_unload_now(), S_FALSE) << "the second factory counts on its own";
        second.factory.reset();
        EXPECT_EQ(can_unload_now(), S_OK);
    }
}

// An application's path: the runtime finds the library through its registration file.
TEST_F(ActivationEntry, RuntimeActivationGoesThroughTheExportEveryTime) {
    const auto first = factory_of<IActivationFactory>(helper_class);
    const auto second = factory_of<IActivationFactory>(helper_class);
    ASSERT_TRUE(first && second);
    // Both are still held, so different pointers cannot come from one address being used twice.
    EXPECT_NE(first.get(), second.get()) << "the runtime caches no factory, and neither does the export";
}

}  // namespace
}  // namespace abi_tests
