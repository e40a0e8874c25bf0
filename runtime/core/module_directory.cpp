/*
 * Finds the folders of this library and of the running executable, falling back to "." when the
 * system cannot tell.
 */
#include "core/module_directory.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace runtime {

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // Keeps the root: "/x.so" gives "/", while "/a/x.so" gives "/a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string runtime_directory() {
    Dl_info info{};
    static const int anchor = 0;  // any address inside this library
    if (dladdr(&anchor, &info) == 0 || !info.dli_fname) return ".";
    char resolved[PATH_MAX];
    // Resolving symbolic links yields the folder of the real file; if that fails, the loader's own
    // name serves.
    if (!realpath(info.dli_fname, resolved)) return directory_of(info.dli_fname);
    return directory_of(resolved);
}

std::string application_directory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return ".";
    // readlink writes no NUL, so the length must be passed.
    return directory_of(std::string(path, static_cast<std::size_t>(length)));
}

}  // namespace runtime
