#include "class_registration.h"
#include "test_process_end.h"
#include "test_watchdog.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace test_support {
namespace {

struct registered_class {
    const wchar_t* name;
    const wchar_t* library;
};

constexpr registered_class json_classes[] = {
    {L"Windows.Data.Json.JsonObject", L"Windows.Data.Json.dll"},
    {L"Windows.Data.Json.JsonValue", L"Windows.Data.Json.dll"},
    {L"Windows.Data.Json.JsonArray", L"Windows.Data.Json.dll"},
};

std::wstring folder_of_this_program() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // Cut to the length returned, which drops the unused NULs. The last separator is kept below,
    // so a library name can be appended directly.
    path.resize(length);
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

bool set_value(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    return RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

// ActivationType 0: in-process; Threading 0: both apartments (the classes are agile).
bool register_class(const registered_class& row, const std::wstring& folder) {
    const std::wstring key_name = std::wstring(L"Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\") + row.name;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        std::fprintf(stderr, "cannot register %ls in the registry\n", row.name);
        return false;
    }
    const std::wstring path = folder + row.library;
    const DWORD in_process = 0, both = 0;
    const bool written =
        set_value(key, L"DllPath", REG_SZ, path.c_str(), static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))) &&
        set_value(key, L"ActivationType", REG_DWORD, &in_process, sizeof in_process) &&
        set_value(key, L"Threading", REG_DWORD, &both, sizeof both);
    RegCloseKey(key);
    if (!written) std::fprintf(stderr, "cannot register %ls in the registry\n", row.name);
    return written;
}

}  // namespace

bool register_json_classes() {
    const std::wstring folder = folder_of_this_program();
    for (const registered_class& row : json_classes) {
        if (!register_class(row, folder)) return false;
    }
    return true;
}

void register_json_classes_and_run_tests(int argc, char** argv) {
    if (!register_json_classes()) end_test_process(1);
    testing::InitGoogleTest(&argc, argv);
    start_test_watchdog();
    end_test_process(RUN_ALL_TESTS());
}

}  // namespace test_support
