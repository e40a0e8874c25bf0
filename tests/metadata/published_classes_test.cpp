// The runtime classes of the description against the built libraries, reached as an application
// reaches them: by class name through RoGetActivationFactory. The libraries serve exactly the
// description's classes, each factory answers exactly its statics among the description's
// interfaces, and each factory makes instances exactly when the description calls the class
// activatable.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comkit/com_ptr.h"
#include "comkit/hstring.h"
#include "comkit/iid.h"
#include "leak_check.h"
#include "published_api_checks.h"
#include "registered_classes/SystemPropertiesNativeSDK.h"
#include "registered_classes/ZVRpcClient_Native.h"
#include "roapi.h"
#include "text_of.h"

namespace {

using published_api::published_interface;
using published_api::runtime_class;
using test_support::hex;
using test_support::printable;

struct registering_library {
    std::u16string_view file;
    std::span<const std::u16string_view> classes;
};

// The JSON classes are the platform's: they are in neither the libraries' list nor our metadata.
constexpr registering_library libraries[] = {
    {registered_classes::SystemPropertiesNativeSDK::library, registered_classes::SystemPropertiesNativeSDK::names},
    {registered_classes::ZVRpcClient_Native::library, registered_classes::ZVRpcClient_Native::names},
};

// The answer of QueryInterface; the reference it hands out is released, and an answer that
// contradicts its result code is E_UNEXPECTED.
HRESULT query(IUnknown* object, const GUID& iid) {
    comkit::com_ptr<IUnknown> answered;
    const HRESULT hr = object->QueryInterface(iid, answered.put_void());
    if (SUCCEEDED(hr) && !answered) return E_UNEXPECTED;
    if (FAILED(hr) && answered) return E_UNEXPECTED;
    return hr;
}

// What QueryInterface must answer for each of the description's interfaces.
void expect_exactly(IUnknown* object, const std::vector<const published_interface*>& offered) {
    for (const published_interface& i : published_api::interfaces) {
        const bool expected = std::find(offered.begin(), offered.end(), &i) != offered.end();
        EXPECT_EQ(hex(query(object, i.iid)), hex(expected ? S_OK : E_NOINTERFACE)) << i.name;
    }
}

std::u16string class_name_of(IInspectable* object) {
    comkit::hstring name;
    if (FAILED(object->GetRuntimeClassName(name.put()))) return u"<failed>";
    return std::u16string(name.view());
}

// Each test ends with no object of either library alive: DllCanUnloadNow gives back the factory
// caches and says S_OK, so that an instance or factory kept by a library counts as a leak.
class PublishedClasses : public test_support::LeakCheckedTest {
protected:
    // The process as an application sets it up: the MTA in use, which activation needs.
    static void SetUpTestSuite() {
        CoIncrementMTAUsage(&mta());
        for (const registering_library& library : libraries) {
            const std::u16string file(library.file);
            modules().push_back(
                LoadLibraryExW(comkit::as_wcstr(file.c_str()), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
        }
    }
    static void TearDownTestSuite() {
        for (HMODULE module : modules()) {
            if (module) FreeLibrary(module);
        }
        modules().clear();
        if (mta()) CoDecrementMTAUsage(mta());
        mta() = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(mta(), nullptr) << "the MTA is not in use";
        for (std::size_t i = 0; i < std::size(libraries); ++i) {
            ASSERT_NE(modules()[i], nullptr) << printable(libraries[i].file) << " is not beside the test";
        }
        LeakCheckedTest::SetUp();
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(libraries); ++i) {
            EXPECT_EQ(hex(can_unload_now(i)), hex(S_OK)) << "an object of " << printable(libraries[i].file) << " lives";
        }
        LeakCheckedTest::TearDown();
    }
    void release_caches() override {
        for (std::size_t i = 0; i < std::size(libraries); ++i) can_unload_now(i);
    }

private:
    static CO_MTA_USAGE_COOKIE& mta() {
        static CO_MTA_USAGE_COOKIE cookie = nullptr;
        return cookie;
    }
    static std::vector<HMODULE>& modules() {
        static std::vector<HMODULE> loaded;
        return loaded;
    }
    static HRESULT can_unload_now(std::size_t library) {
        const auto can_unload = reinterpret_cast<PFNDLLCANUNLOADNOW>(
            reinterpret_cast<void (*)()>(GetProcAddress(modules()[library], "DllCanUnloadNow")));
        return can_unload ? can_unload() : E_UNEXPECTED;
    }
};

TEST_F(PublishedClasses, TheLibrariesRegisterExactlyTheClassesOfTheDescription) {
    std::vector<std::u16string_view> registered;
    for (const registering_library& library : libraries) {
        registered.insert(registered.end(), library.classes.begin(), library.classes.end());
    }
    for (const runtime_class& c : published_api::runtime_classes) {
        EXPECT_EQ(std::count(registered.begin(), registered.end(), c.name), 1)
            << printable(c.name) << " is in the description but registered by no library, or by several";
    }
    for (const std::u16string_view name : registered) {
        const bool described =
            std::any_of(std::begin(published_api::runtime_classes), std::end(published_api::runtime_classes),
                        [&](const runtime_class& c) { return c.name == name; });
        EXPECT_TRUE(described) << printable(name) << " is registered by a library but not in the description";
    }
}

TEST_F(PublishedClasses, EachFactoryAndInstanceAnswersAsTheDescriptionSays) {
    for (const runtime_class& c : published_api::runtime_classes) {
        SCOPED_TRACE(printable(c.name));
        comkit::com_ptr<IActivationFactory> factory;
        {
            const comkit::hstring name(c.name);
            ASSERT_EQ(hex(RoGetActivationFactory(name.get(), comkit::iid_of<IActivationFactory>(), factory.put_void())),
                      hex(S_OK));
        }
        ASSERT_TRUE(factory);
        expect_exactly(factory.get(), {c.statics.begin(), c.statics.end()});

        comkit::com_ptr<IInspectable> instance;
        const HRESULT activated = factory->ActivateInstance(instance.put());
        if (!c.activatable) {
            EXPECT_TRUE(FAILED(activated))
                << "a class the description does not call activatable answers " << hex(activated);
            EXPECT_FALSE(instance) << "a failed activation hands out nothing";
            continue;
        }
        ASSERT_EQ(hex(activated), hex(S_OK));
        ASSERT_TRUE(instance);
        ASSERT_NE(c.default_interface, nullptr) << "an activatable class has a default interface";
        expect_exactly(instance.get(), {c.default_interface});
        EXPECT_EQ(printable(class_name_of(instance.get())), printable(c.name));
    }
}

}  // namespace
