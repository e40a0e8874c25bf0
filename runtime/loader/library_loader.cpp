// LoadLibraryExW over the dynamic loader.
//
// Naming: "X.dll" (any case) means "X.so"; any other name is used as given. A name holding a '/'
// is a path and is loaded as it is. A bare name is looked for, by absolute path only, in the
// application's folder, then (flags 0 only) the current folder, then the runtime's folder, then
// the system library folders. dlopen never searches on its own, so that with
// LOAD_LIBRARY_SEARCH_DEFAULT_DIRS the current folder is never consulted.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "core/module_directory.h"
#include "text/utf.h"
#include "windows.h"

namespace {

constexpr const char* kSystemDirectories[] = {"/usr/local/lib", "/usr/lib/x86_64-linux-gnu", "/usr/lib",
                                              "/lib/x86_64-linux-gnu", "/lib"};

std::string file_name_of(std::string name) {
    constexpr std::string_view dll = ".dll";
    if (name.size() > dll.size()) {
        std::string suffix = name.substr(name.size() - dll.size());
        for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (suffix == dll) name.replace(name.size() - dll.size(), dll.size(), ".so");
    }
    return name;
}

std::string current_directory() {
    char path[PATH_MAX];
    return getcwd(path, sizeof(path)) ? std::string(path) : std::string();
}

std::vector<std::string> search_directories(DWORD flags) {
    std::vector<std::string> directories{runtime::application_directory()};
    if (flags == 0) {
        if (std::string current = current_directory(); !current.empty()) directories.push_back(std::move(current));
    }
    directories.push_back(runtime::runtime_directory());
    directories.insert(directories.end(), std::begin(kSystemDirectories), std::end(kSystemDirectories));
    return directories;
}

void* open_path(const std::string& path) noexcept { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* load(const std::string& fileName, DWORD flags) {
    if (fileName.find('/') != std::string::npos) return open_path(fileName);
    for (const std::string& directory : search_directories(flags)) {
        const std::string path = directory + "/" + fileName;
        if (access(path.c_str(), F_OK) != 0) continue;
        if (void* handle = open_path(path)) return handle;
    }
    return nullptr;
}

}  // namespace

extern "C" {

HMODULE WINAPI LoadLibraryExW(const WCHAR* fileName, HANDLE, DWORD flags) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        void* handle = load(file_name_of(runtime::to_utf8(fileName)), flags);
        if (!handle) SetLastError(ERROR_MOD_NOT_FOUND);
        return static_cast<HMODULE>(handle);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

FARPROC WINAPI GetProcAddress(HMODULE module, const char* procName) {
    if (!module || !procName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* symbol = dlsym(module, procName);
    if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    if (!module || dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
}
