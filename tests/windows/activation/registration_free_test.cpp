// Registration-free activation: this program's manifest, beside it, is the SDK's sample
// application manifest, which names the component's and the RPC client's DLLs for their classes.
// No registry key names them, so every activation below is the manifest's doing.
#include <gtest/gtest.h>

#include <windows.h>

#include <span>
#include <string>
#include <string_view>

#include "comkit/com_ptr.h"
#include "comkit/hstring.h"
#include "comkit/iid.h"
#include "leak_check.h"
#include "registered_classes/SystemPropertiesNativeSDK.h"
#include "registered_classes/ZVRpcClient_Native.h"
#include "roapi.h"
#include "text_of.h"

namespace activation_tests {
namespace {

struct manifest_library {
    std::u16string_view file;
    std::span<const std::u16string_view> classes;
};

constexpr manifest_library kManifestLibraries[] = {
    {registered_classes::SystemPropertiesNativeSDK::library, registered_classes::SystemPropertiesNativeSDK::names},
    {registered_classes::ZVRpcClient_Native::library, registered_classes::ZVRpcClient_Native::names},
};

std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::wstring class_key(std::u16string_view class_name) {
    return L"Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\" + wide(class_name);
}

bool registry_names(std::u16string_view class_name) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, class_key(class_name).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            return true;
        }
    }
    return false;
}

std::wstring folder_of_this_program() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring path_of_loaded(std::u16string_view file) {
    const HMODULE module = GetModuleHandleW(wide(file).c_str());
    if (!module) return L"(not loaded)";
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

HRESULT activate(std::u16string_view class_name, comkit::com_ptr<IActivationFactory>& factory) {
    const comkit::hstring name(class_name);
    return RoGetActivationFactory(name.get(), comkit::iid_of<IActivationFactory>(), factory.put_void());
}

class RegistrationFree : public test_support::LeakCheckedTest {
protected:
    // Keys that older builds of this tree wrote into its Wine prefix would hide what the manifest
    // does; none may remain.
    static void SetUpTestSuite() {
        for (const manifest_library& library : kManifestLibraries) {
            for (std::u16string_view class_name : library.classes) {
                RegDeleteKeyW(HKEY_LOCAL_MACHINE, class_key(class_name).c_str());
            }
        }
    }
};

TEST_F(RegistrationFree, EveryClassOfTheManifestActivatesFromItsDllBesideTheProgram) {
    for (const manifest_library& library : kManifestLibraries) {
        for (std::u16string_view class_name : library.classes) {
            const std::string name = test_support::printable(class_name);
            ASSERT_FALSE(registry_names(class_name)) << name << " has a registry key";
            comkit::com_ptr<IActivationFactory> factory;
            EXPECT_EQ(test_support::hex(activate(class_name, factory)), test_support::hex(S_OK)) << name;
            EXPECT_TRUE(factory) << name;
            // Loaded by the path that the manifest gives: its own name, in this program's folder.
            EXPECT_EQ(path_of_loaded(library.file), folder_of_this_program() + wide(library.file)) << name;
        }
    }
}

TEST_F(RegistrationFree, AClassThatNeitherTheManifestNorTheRegistryNamesIsNotRegistered) {
    constexpr std::u16string_view kUnnamed[] = {
        u"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.NoSuchClass",  // beside the manifest's classes
        u"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK",              // the namespace, not a class
        u"ZVRpcClient_Native.RpcClientEx",
    };
    for (std::u16string_view class_name : kUnnamed) {
        const std::string name = test_support::printable(class_name);
        ASSERT_FALSE(registry_names(class_name)) << name << " has a registry key";
        comkit::com_ptr<IActivationFactory> factory;
        EXPECT_EQ(test_support::hex(activate(class_name, factory)), test_support::hex(REGDB_E_CLASSNOTREG)) << name;
        EXPECT_FALSE(factory) << name;
    }
}

}  // namespace
}  // namespace activation_tests
