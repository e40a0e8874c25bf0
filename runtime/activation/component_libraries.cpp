/*
 * Opens component libraries by path and finds their activation factory export. The handle map is
 * shared by all threads, and its mutex is held across dlopen, so a path is not opened twice at
 * once.
 */
#include "activation/component_libraries.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace runtime {
namespace {

struct open_libraries {
    std::mutex lock;
    std::map<std::string, void*> handles;  // never closed: factories and objects may outlive any caller
};

open_libraries& libraries() {
    static open_libraries instance;
    return instance;
}

}  // namespace

library_entry component_library(const std::string& path) {
    open_libraries& open = libraries();
    const std::lock_guard guard(open.lock);
    void*& handle = open.handles[path];
    if (!handle) handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        // Removes the null entry that operator[] inserted; `handle` refers into it and must not be
        // used afterwards.
        open.handles.erase(path);
        return {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), nullptr, why ? why : path};
    }
    void* symbol = dlsym(handle, "DllGetActivationFactory");
    if (!symbol)
        return {HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), nullptr, path + " exports no DllGetActivationFactory"};
    return {S_OK, reinterpret_cast<PFNDLLGETACTIVATIONFACTORY>(symbol), {}};
}

}  // namespace runtime
