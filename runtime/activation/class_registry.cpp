/*
 * Maps a runtime class name to the library that serves it. A lookup tries the built-in names, then
 * a map filled on first need by walking the registry folders and parsing each folder's .classes
 * files line by line. One mutex guards the map and its loaded flag and stays held while the files
 * are read, so concurrent first lookups wait for a single read. Forgetting just clears the flag;
 * the next lookup that gets past the built-in names rebuilds the map.
 */
#include "activation/class_registry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "core/module_directory.h"
#include "text/utf.h"
#include "windows.data.json.h"

namespace runtime {
namespace {

constexpr std::u16string_view kBuiltInClasses[] = {RuntimeClass_Windows_Data_Json_JsonObject,
                                                   RuntimeClass_Windows_Data_Json_JsonValue,
                                                   RuntimeClass_Windows_Data_Json_JsonArray};
constexpr const char* kJsonLibrary = "Windows.Data.Json.so";

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::vector<std::string> registry_directories() {
    const char* configured = std::getenv("WINRT_CLASS_REGISTRY");
    // Unset means the runtime's own folder; set but empty gives no folders, which leaves just the
    // built-in classes.
    if (!configured) return {runtime_directory()};
    std::vector<std::string> directories;
    std::string_view rest = configured;
    while (true) {
        const auto colon = rest.find(':');
        // Empty pieces are dropped: "a::b:" yields "a" and "b".
        if (auto directory = rest.substr(0, colon); !directory.empty()) directories.emplace_back(directory);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return directories;
}

// The first file to name a class wins; files are read in name order, folders in the given order.
void read_classes_file(const std::filesystem::path& file, std::map<std::u16string, std::string, std::less<>>& classes) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        // Splits at the first '=', so a library path may hold more of them: "A.B = x=1.so" gives
        // "A.B" and "x=1.so".
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = trimmed(text.substr(0, equals));
        const std::string_view library = trimmed(text.substr(equals + 1));
        if (name.empty() || library.empty()) continue;
        // An absolute library path replaces the folder on the left of the operator.
        const std::filesystem::path resolved = file.parent_path() / std::filesystem::path(library);
        classes.try_emplace(to_utf16(name), resolved.lexically_normal().string());
    }
}

std::map<std::u16string, std::string, std::less<>> read_registry() {
    std::map<std::u16string, std::string, std::less<>> classes;
    for (const std::string& directory : registry_directories()) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        // A folder that cannot be opened sets `error` and adds nothing; a failure midway ends the
        // loop but keeps the files already found.
        for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
             entry.increment(error)) {
            if (entry->path().extension() == ".classes") files.push_back(entry->path());
        }
        // Directory iteration has no specified order, so without the sort the winner among files
        // naming the same class could vary.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) read_classes_file(std::filesystem::absolute(file, error), classes);
    }
    return classes;
}

struct class_registry {
    std::mutex lock;
    bool loaded = false;
    std::map<std::u16string, std::string, std::less<>> classes;
};

class_registry& registry() {
    static class_registry instance;
    return instance;
}

}  // namespace

std::optional<std::string> library_of_class(std::u16string_view className) {
    for (std::u16string_view builtIn : kBuiltInClasses) {
        if (className == builtIn) return runtime_directory() + "/" + kJsonLibrary;
    }
    class_registry& known = registry();
    const std::lock_guard guard(known.lock);
    if (!known.loaded) {
        known.classes = read_registry();
        // Set after the read has returned, so that if it throws, the next lookup reads again.
        known.loaded = true;
    }
    const auto found = known.classes.find(className);
    if (found == known.classes.end()) return std::nullopt;
    return found->second;
}

void forget_class_registry() noexcept {
    class_registry& known = registry();
    const std::lock_guard guard(known.lock);
    known.loaded = false;
}

}  // namespace runtime
