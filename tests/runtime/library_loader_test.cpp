/*
 * Exercises the Windows-style loading calls against real shared objects: which names and flags
 * find a library, and what the last error holds after a failure. The tests build their names from
 * the test component's file name, load it, and free each module they get. The last error is state
 * that outlives a call, so tests that check a failure reset it first. The search test also changes
 * the process's working folder, which scope objects put back.
 */
#include <filesystem>
#include <string>
#include <thread>

#include "leak_check.h"
#include "runtime_test_support.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

class LibraryLoader : public test_support::LeakCheckedTest {};

// The test component's file name as a component names it: "runtime_test_component.dll".
std::u16string dll_name_of(const std::string& soName, const char* suffix) {
    // Cuts three characters, the length of ".so", so "part.so" with ".dll" becomes "part.dll". The
    // name must therefore end in a three-character extension.
    const std::string stem = soName.substr(0, soName.size() - 3);
    return std::u16string(stem.begin(), stem.end()) +
           std::u16string(suffix, suffix + std::char_traits<char>::length(suffix));
}

struct Found {
    const char* row;
    std::u16string name;
    DWORD flags;
};

TEST_F(LibraryLoader, DllNamesMapToSharedObjectsBesideTheApplication) {
    const Found rows[] = {
        {"lower-case .dll", dll_name_of(TEST_COMPONENT_FILE, ".dll"), LOAD_LIBRARY_SEARCH_DEFAULT_DIRS},
        {"upper-case .DLL", dll_name_of(TEST_COMPONENT_FILE, ".DLL"), LOAD_LIBRARY_SEARCH_DEFAULT_DIRS},
        {".so as given", dll_name_of(TEST_COMPONENT_FILE, ".so"), 0},
        {"absolute path", (runtime_tests::binary_directory() / TEST_COMPONENT_FILE).u16string(), 0},
        {"system folder", u"libc.so.6", LOAD_LIBRARY_SEARCH_DEFAULT_DIRS},
    };
    for (const auto& [row, name, flags] : rows) {
        HMODULE module = LoadLibraryExW(name.c_str(), nullptr, flags);
        ASSERT_NE(module, nullptr) << row << ": error " << GetLastError();
        EXPECT_TRUE(FreeLibrary(module)) << row;
    }
}

TEST_F(LibraryLoader, FailuresSetTheLastError) {
    // Clears any earlier error, so the code read below must come from this failed load.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibraryExW(u"NoSuchLibrary_Native.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << "missing library";

    const std::u16string name = dll_name_of(TEST_COMPONENT_FILE, ".dll");
    HMODULE module = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "DllGetActivationFactory"), nullptr) << "present export";
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << "missing export";
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LibraryLoader, TheCurrentFolderIsSearchedOnlyWithoutFlags) {
    const runtime_tests::temporary_directory folder;
    // The copy gets a name of its own, so a load by that name cannot be met by the component
    // beside the test binary.
    fs::copy_file(runtime_tests::binary_directory() / TEST_COMPONENT_FILE, folder.path() / "CwdOnly_Native.so");
    // Declared after the folder and so destroyed before it: the process leaves the folder before
    // it is removed.
    const runtime_tests::working_directory inFolder(folder.path());

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibraryExW(u"CwdOnly_Native.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS), nullptr)
        << "default dirs never include the current folder";
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    HMODULE module = LoadLibraryExW(u"CwdOnly_Native.dll", nullptr, 0);
    EXPECT_NE(module, nullptr) << "flags 0 search the current folder";
    if (module) {
        EXPECT_TRUE(FreeLibrary(module));
    }
}

TEST_F(LibraryLoader, TheLastErrorIsPerThread) {
    SetLastError(ERROR_CANCELLED);
    // Starts at a value that is not ERROR_SUCCESS, so the check fails if the thread stores
    // nothing. The join makes the later read free of a race.
    DWORD seen = 1;
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(seen, ERROR_SUCCESS) << "a new thread starts clean";
    EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
}

}  // namespace
