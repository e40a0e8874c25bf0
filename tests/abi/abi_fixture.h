// What the ABI tests share: the component reached as an application reaches it (activation by
// class name through the runtime, the two exports through the library loader), members called
// by slot number, the thread's error information read back, and the fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h"
#include "comkit/com_ptr.h"
#include "comkit/hstring.h"
#include "expected_error.h"
#include "fake_rpc_client.h"
#include "leak_check.h"
#include "roapi.h"
#include "text_of.h"
#include "thread_error.h"
#include "weakreference.h"

namespace abi_tests {

namespace sdk = ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK;

inline constexpr std::u16string_view helper_class =
    RuntimeClass_Zv_Vorlik_Client_SDKs_SystemPropertiesNativeSDK_SystemPropertiesHelperNative;
inline constexpr std::u16string_view errors_class =
    RuntimeClass_Zv_Vorlik_Client_SDKs_SystemPropertiesNativeSDK_SystemPropertiesServiceNativeErrorsEx;
inline constexpr std::u16string_view response_class =
    RuntimeClass_Zv_Vorlik_Client_SDKs_SystemPropertiesNativeSDK_GetSubscriptionsResponseEx;

// Member `index` of an interface's function table, called with the interface pointer as its
// first argument: exactly what a compiled caller does. The argument types are the member's.
template <typename... Args>
HRESULT call_slot(void* object, std::size_t index, Args... args) {
    using member = HRESULT (*)(void*, Args...);
    void* const* table = *static_cast<void* const* const*>(object);
    return reinterpret_cast<member>(table[index])(object, args...);
}

// The library's two exports, resolved by file name through the platform's loader.
struct exports {
    PFNDLLGETACTIVATIONFACTORY get_activation_factory = nullptr;
    PFNDLLCANUNLOADNOW can_unload_now = nullptr;
};
const exports& component_exports();

// "S_OK" when no object of the component lives (the cached factories are given back then).
inline HRESULT can_unload_now() { return component_exports().can_unload_now(); }

// RoGetActivationFactory by class name, as an application asks.
HRESULT get_factory(std::u16string_view class_name, REFIID iid, void** factory);
template <typename I>
comkit::com_ptr<I> factory_of(std::u16string_view class_name) {
    comkit::com_ptr<I> factory;
    const HRESULT hr = get_factory(class_name, comkit::iid_of<I>(), factory.put_void());
    EXPECT_EQ(hr, S_OK) << "activation of the factory failed";
    return factory;
}

// A heap string made from text.
comkit::hstring text(std::u16string_view units);
std::u16string units_of(HSTRING handle);
using test_support::hex;
using test_support::printable;
// What GetRestrictedErrorInfo tells of the calling thread's error information; `present` says
// whether there was any, even when it could not tell its details.
using error_details = test_support::thread_error;
inline error_details take_error_details() { return test_support::take_thread_error(); }

// IIDs from their text form, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
IID iid_from(std::string_view text);
std::string text_of(const IID& iid);

// GetIids of an object, as a list.
std::vector<IID> iids_of(IInspectable* object);
std::u16string class_name_of(IInspectable* object);
// The answer of QueryInterface for one identifier; the reference it hands out is released.
HRESULT query(IUnknown* object, REFIID iid);

// Whether two JSON texts hold the same members and values, whatever their order and spacing.
bool same_json(std::u16string_view a, std::u16string_view b);
// A string member of a JSON text at a path of member names separated by '.', or "<none>".
std::u16string json_string_at(std::u16string_view text, std::u16string_view path);

// Every test starts with no object of the component alive and its factory cache empty, with a
// fresh scripted RPC client, and ends by proving that nothing leaked: no string, platform
// object or fake factory, and no object of the component either (the library could unload).
class AbiTest : public test_support::LeakCheckedTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void release_caches() override;
    // A fixture that holds objects of the component lets them go here.
    virtual void release_objects() {}

    test_support::FakeRpcClient rpc;
    // The helper's statics, for fixtures that activate them (TearDown lets them go).
    comkit::com_ptr<sdk::ISystemPropertiesHelperNativeStatics> statics;
};

// The helper's statics activated by name for each test.
class WithHelperStatics : public AbiTest {
protected:
    void SetUp() override;
};

}  // namespace abi_tests
