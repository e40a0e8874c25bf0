/*
 * Checks how a class name becomes an activation factory: through a callback registered in the
 * process, else through the library that a .classes file names, else as a failure with a message.
 * The fixture builds a registry folder and points the runtime to it. The tests then activate by
 * name and tell the path taken from two counters, in_process_requests for the callback and
 * library_requests for the component. A change of the environment variable has to be followed by a
 * reload to count. A class that is refused leaves error information on the calling thread, which
 * the tests for it take or clear.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "activation_test_support.h"
#include "comkit/bstr.h"
#include "leak_check.h"
#include "platform_testing.h"
#include "roerrorapi.h"
#include "runtime_test_support.h"

namespace {

namespace fs = std::filesystem;
using comkit::com_ptr;
using comkit::hstring;
using runtime_tests::activation_result;
using runtime_tests::scoped_registration;

constexpr std::u16string_view kRegistered = u"Test.Registry.Widget";

// Reading takes the information from the thread, so a second call without a new failure gives the
// placeholder text. That text contains none of the parts that kFailures looks for, so missing
// information fails the search there.
std::u16string restricted_message() {
    com_ptr<IRestrictedErrorInfo> info;
    if (GetRestrictedErrorInfo(info.put()) != S_OK) return u"<no error information>";
    comkit::unique_bstr description, restricted, capability;
    HRESULT error = S_OK;
    info->GetErrorDetails(description.put(), &error, restricted.put(), capability.put());
    return std::u16string(restricted.view());
}

// Every test activates from a class registry of its own: a temporary folder of .classes files
// beside a copy of the test component, read through WINRT_CLASS_REGISTRY.
class Activation : public test_support::LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        ASSERT_EQ(CoIncrementMTAUsage(&m_mta), S_OK);
        // A copy in a new folder is a library of its own to the loader, so its request count
        // starts at zero for the test, whatever earlier tests asked of theirs.
        fs::copy_file(runtime_tests::binary_directory() / TEST_COMPONENT_FILE, m_registry.path() / "component.so");
        // The lines also try the syntax: a comment, an empty line, and blanks around the name and
        // the path. The bare component.so is found beside the .classes file, while NoExport names
        // a library that exists but lacks the entry point.
        write("widgets.classes",
              "# classes of the test component\n"
              "\n"
              "  Test.Registry.Widget = component.so  \n"
              "Test.Registry.Absolute=" +
                  (m_registry.path() / "component.so").string() +
                  "\n"
                  "Test.Registry.Missing=no-such-library.so\n"
                  "Test.Registry.NoExport=" RUNTIME_LIBRARY_FILE "\n");
        // The same syntax under another extension: the entry must stay unknown, which the Ignored
        // row of kFailures checks.
        write("ignored.txt", "Test.Registry.Ignored=component.so\n");
        // The variable holds a list of folders separated by colons. The first does not exist, so
        // each activation from the registry also shows that a bad folder does not end the search.
        setenv("WINRT_CLASS_REGISTRY", ("/nonexistent-folder:" + m_registry.path().string()).c_str(), 1);
        PlatformTest_ReloadClassRegistry();
    }
    // The reload comes after the variable is removed, so that the next test does not start with
    // entries that point into this test's folder.
    void TearDown() override {
        unsetenv("WINRT_CLASS_REGISTRY");
        PlatformTest_ReloadClassRegistry();
        CoDecrementMTAUsage(m_mta);
        LeakCheckedTest::TearDown();
    }

    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // SetUp reloads the registry.
    void write(const char* file, const std::string& text) { std::ofstream(m_registry.path() / file) << text; }

    // DllGetActivationFactory calls of the registry's copy of the test component.
    int library_requests() {
        // Loading the path again gives the module that the runtime already uses, and with it the
        // same counter; FreeLibrary gives back just this extra reference. If nothing loaded the
        // library before, the count is 0. A result of -1 means that the library or its export was
        // not found, so it cannot pass for a count.
        const std::u16string path = (m_registry.path() / "component.so").u16string();
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, 0);
        if (!module) return -1;
        const FARPROC count = GetProcAddress(module, "TestComponent_FactoryRequests");
        const int requests = count ? static_cast<int>(count()) : -1;
        FreeLibrary(module);
        return requests;
    }

    // As a member the folder outlives TearDown, so it still exists while the registry is reloaded
    // there.
    runtime_tests::temporary_directory m_registry;
    CO_MTA_USAGE_COOKIE m_mta = nullptr;
};

TEST_F(Activation, TheRegistryFindsALibraryAndNothingIsCached) {
    ASSERT_EQ(activation_result(kRegistered), S_OK);
    const int first = library_requests();
    EXPECT_EQ(first, 1) << "the library was asked";
    ASSERT_EQ(activation_result(kRegistered), S_OK);
    EXPECT_EQ(library_requests(), 2) << "asked again: the runtime caches no factory";
    EXPECT_EQ(activation_result(u"Test.Registry.Absolute"), S_OK) << "absolute library path";
    // The absolute and the relative entry lead to one file, so the count goes on from 2 to 3
    // instead of starting again in a second module.
    EXPECT_EQ(library_requests(), 3) << "the same library, loaded once";
}

TEST_F(Activation, FactoriesAnswerTheRequestedInterfaceOnly) {
    const hstring name(kRegistered);
    com_ptr<IInspectable> inspectable;
    // IActivationFactory derives from IInspectable, so a factory can be asked for by its base
    // interface too.
    EXPECT_EQ(RoGetActivationFactory(name.get(), comkit::iid_of<IInspectable>(), inspectable.put_void()), S_OK);
    com_ptr<IRestrictedErrorInfo> wrong;
    EXPECT_EQ(RoGetActivationFactory(name.get(), comkit::iid_of<IRestrictedErrorInfo>(), wrong.put_void()),
              E_NOINTERFACE);
    EXPECT_FALSE(wrong);
    EXPECT_EQ(RoGetActivationFactory(name.get(), comkit::iid_of<IActivationFactory>(), nullptr), E_POINTER);
}

TEST_F(Activation, InProcessRegistrationsComeFirst) {
    // The counter belongs to the process and is not reset between tests, so just the difference is
    // compared.
    const int before = runtime_tests::in_process_requests;
    {
        const scoped_registration registration(kRegistered);
        ASSERT_EQ(registration.status(), S_OK);
        EXPECT_EQ(activation_result(kRegistered), S_OK);
        EXPECT_EQ(activation_result(kRegistered), S_OK);
        EXPECT_EQ(runtime_tests::in_process_requests, before + 2) << "the callback, every time";
        EXPECT_EQ(library_requests(), 0) << "the registry's library was not asked";
    }
    EXPECT_EQ(activation_result(kRegistered), S_OK);
    EXPECT_EQ(library_requests(), 1) << "after revoking, the registry answers";
}

TEST_F(Activation, RoActivateInstanceGoesThroughTheFactory) {
    const scoped_registration registration(u"Test.InProcess.Activatable");
    com_ptr<IInspectable> instance;
    ASSERT_EQ(RoActivateInstance(hstring(u"Test.InProcess.Activatable").get(), instance.put()), S_OK);
    EXPECT_TRUE(instance);
    // The registration above covers another name, so this one goes to the registry's component.
    // E_NOTIMPL shows that the factory was found and its own answer passed on, where a failed
    // lookup would give a different code.
    EXPECT_EQ(RoActivateInstance(hstring(kRegistered).get(), instance.put()), E_NOTIMPL)
        << "the component's ActivateInstance answers";
    EXPECT_EQ(RoActivateInstance(hstring(kRegistered).get(), nullptr), E_POINTER);
}

// message_part is a piece that the message must contain, not the full text.
struct Failure {
    std::u16string_view class_name;
    HRESULT expected;
    std::u16string_view message_part;
};
// An unknown class is named in its message; the empty name leaves nothing to name, so the general
// text is expected. The two loader errors keep their Win32 code inside the HRESULT:
// ERROR_MOD_NOT_FOUND is 126, hence 0x8007007E, and ERROR_PROC_NOT_FOUND is 127, hence 0x8007007F.
const Failure kFailures[] = {
    {u"Test.Registry.Unknown", REGDB_E_CLASSNOTREG, u"Test.Registry.Unknown"},
    {u"", REGDB_E_CLASSNOTREG, u"Class not registered"},
    {u"Test.Registry.Ignored", REGDB_E_CLASSNOTREG, u"Test.Registry.Ignored"},
    {u"Test.Registry.Missing", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), u"no-such-library.so"},
    {u"Test.Registry.NoExport", HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), u"DllGetActivationFactory"},
};

TEST_F(Activation, FailuresLeaveAMessage) {
    for (const auto& [className, expected, part] : kFailures) {
        const std::string row(className.begin(), className.end());
        EXPECT_EQ(activation_result(className), expected) << row;
        // Taking the message also empties the thread's slot, so the next row cannot pass on the
        // text of this one.
        const std::u16string message = restricted_message();
        EXPECT_NE(message.find(part), std::u16string::npos) << row << ": the message names the cause";
    }
}

TEST_F(Activation, RegistrationArguments) {
    const hstring name(u"Test.InProcess.Arguments");
    HSTRING names[] = {name.get()};
    PFNGETACTIVATIONFACTORY callbacks[] = {runtime_tests::make_counting_factory};
    EXPECT_EQ(RoRegisterActivationFactories(names, callbacks, 1, nullptr), E_POINTER) << "null cookie";
    RO_REGISTRATION_COOKIE cookie = nullptr;
    EXPECT_EQ(RoRegisterActivationFactories(nullptr, callbacks, 1, &cookie), E_POINTER) << "null names";
    EXPECT_EQ(RoRegisterActivationFactories(names, callbacks, 0, &cookie), E_INVALIDARG) << "no classes";
    ASSERT_EQ(RoRegisterActivationFactories(names, callbacks, 1, &cookie), S_OK);
    EXPECT_NE(cookie, nullptr);
    RoRevokeActivationFactories(cookie);
    EXPECT_EQ(activation_result(u"Test.InProcess.Arguments"), REGDB_E_CLASSNOTREG) << "revoked";
    // The refused activation left error information on this thread; clearing it keeps that object
    // from outliving the test.
    SetErrorInfo(0, nullptr);
}

// The folder and its files are still there, so the refusal comes from the removed variable and not
// from missing files.
TEST_F(Activation, TheDefaultRegistryIsTheRuntimesFolder) {
    unsetenv("WINRT_CLASS_REGISTRY");
    PlatformTest_ReloadClassRegistry();
    EXPECT_EQ(activation_result(kRegistered), REGDB_E_CLASSNOTREG) << "the temporary registry is no longer read";
    SetErrorInfo(0, nullptr);
}

}  // namespace
