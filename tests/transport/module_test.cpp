// The RPC client library as the runtime sees it: its two exports and its factory.
#include <string>

#include "comkit/hstring.h"
#include "leak_check.h"
#include "roapi.h"
#include "weakreference.h"
#include "rpc_caller.h"

namespace transport_test {
namespace {

using ABI::ZVRpcClient_Native::IRpcClientStatics;

// The library loaded by the name that the component's fallback uses.
class loaded_library {
public:
    // A failed load leaves a null handle and does not throw. Whoever uses the object has to test
    // it first, as SetUp does.
    loaded_library()
        : m_module(
              LoadLibraryExW(comkit::as_wcstr(u"ZVRpcClient_Native.dll"), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) {}
    ~loaded_library() {
        if (m_module) FreeLibrary(m_module);
    }
    // The object owns one reference to the module; a copy would release it a second time.
    loaded_library(const loaded_library&) = delete;
    loaded_library& operator=(const loaded_library&) = delete;

    explicit operator bool() const { return m_module != nullptr; }
    // Nothing checks that F matches the export, so the caller must name the right function type.
    // An export that is not found comes back as null.
    template <typename F>
    F get(const char* name) const {
        // Through void*: the address of an export, typed as what it is.
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
    }

private:
    HMODULE m_module;
};

class RpcClientModule : public test_support::LeakCheckedTest {
protected:
    // The library is a member, so it is loaded before this runs and freed after the test body,
    // once the pointers into it are no longer used.
    void SetUp() override {
        LeakCheckedTest::SetUp();
        rpc_caller joins_the_mta;  // the same start as an application's
        ASSERT_TRUE(library) << "LoadLibraryExW(ZVRpcClient_Native.dll) failed: " << GetLastError();
        get_factory = library.get<PFNDLLGETACTIVATIONFACTORY>("DllGetActivationFactory");
        can_unload = library.get<PFNDLLCANUNLOADNOW>("DllCanUnloadNow");
        // The tests call both pointers without checking them, so a null one has to stop the test
        // here.
        ASSERT_NE(get_factory, nullptr);
        ASSERT_NE(can_unload, nullptr);
    }

    loaded_library library;
    PFNDLLGETACTIVATIONFACTORY get_factory = nullptr;
    PFNDLLCANUNLOADNOW can_unload = nullptr;
};

TEST_F(RpcClientModule, AnswersOnlyItsExactClassName) {
    // The names are one letter longer, in lower case, cut short, and empty. The last is the true
    // name of 28 characters with a null counted as the 29th: a comparison that stopped at the null
    // would accept it.
    const std::u16string names[] = {u"ZVRpcClient_Native.RpcClientX", u"zvrpcclient_native.rpcclient",
                                    u"ZVRpcClient_Native", u"", std::u16string(u"ZVRpcClient_Native.RpcClient\0", 29)};
    for (const auto& name : names) {
        const comkit::hstring text(name);
        comkit::com_ptr<IActivationFactory> factory;
        EXPECT_EQ(get_factory(text.get(), factory.put()), CLASS_E_CLASSNOTAVAILABLE) << utf8(name);
        EXPECT_FALSE(factory) << utf8(name);
    }
    const comkit::hstring name(RuntimeClass_ZVRpcClient_Native_RpcClient);
    // The name is right here, so only the null output can be the cause of the error.
    EXPECT_EQ(get_factory(name.get(), nullptr), E_POINTER);
}

TEST_F(RpcClientModule, FactoryAnswersItsInterfacesAndCountsAsLive) {
    // This is the starting point for the two later checks: S_OK now, S_FALSE while the factory
    // lives, S_OK again after the inner block has released every reference.
    EXPECT_EQ(can_unload(), S_OK) << "nothing of the library is alive yet";
    const comkit::hstring name(RuntimeClass_ZVRpcClient_Native_RpcClient);
    {
        comkit::com_ptr<IActivationFactory> factory;
        ASSERT_EQ(get_factory(name.get(), factory.put()), S_OK);
        EXPECT_EQ(can_unload(), S_FALSE) << "a live factory keeps the library";

        const IID answered[] = {comkit::iid_of<IUnknown>(), comkit::iid_of<IInspectable>(),
                                comkit::iid_of<IActivationFactory>(), comkit::iid_of<IRpcClientStatics>(),
                                comkit::iid_of<IAgileObject>()};
        for (const IID& iid : answered) {
            comkit::com_ptr<IUnknown> found;
            EXPECT_EQ(factory->QueryInterface(iid, found.put_void()), S_OK) << "interface " << iid.Data1;
        }
        comkit::com_ptr<IUnknown> none;
        // The list above shows what is answered; this shows that an interface outside it is
        // refused and not answered with some pointer.
        EXPECT_EQ(factory->QueryInterface(comkit::iid_of<IWeakReferenceSource>(), none.put_void()), E_NOINTERFACE);

        comkit::com_ptr<IInspectable> instance;
        EXPECT_EQ(factory->ActivateInstance(instance.put()), E_NOTIMPL) << "a class of statics has no instances";
        EXPECT_FALSE(instance);

        comkit::hstring class_name;
        ASSERT_EQ(factory->GetRuntimeClassName(class_name.put()), S_OK);
        EXPECT_EQ(class_name, std::u16string_view(RuntimeClass_ZVRpcClient_Native_RpcClient));

        // The statics are another interface of the factory object and hold a reference of their
        // own, so they too must be gone before the last check.
        const auto statics = factory.try_as<IRpcClientStatics>();
        ASSERT_TRUE(statics);
        EXPECT_EQ(statics->Reserved(), E_NOTIMPL);
        INT32 code = 0;
        HSTRING response = nullptr;
        // Each of the two calls leaves out one output, first the response and then the code. No
        // service is started for this fixture, so the refusal has to come from the argument check
        // and not from an attempt to connect.
        EXPECT_EQ(statics->SendCommand(nullptr, nullptr, 0, nullptr, nullptr, &code), E_POINTER);
        EXPECT_EQ(statics->SendCommand(nullptr, nullptr, 0, nullptr, &response, nullptr), E_POINTER);
    }
    EXPECT_EQ(can_unload(), S_OK) << "the factory is gone";
}

}  // namespace
}  // namespace transport_test
