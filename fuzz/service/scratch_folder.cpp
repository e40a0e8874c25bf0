/*
 * Makes one temporary folder on first request, writes and reads whole files as raw bytes, and
 * deletes the folder with its content when the process exits normally.
 */
#include "scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fuzzing {

namespace {
// Null until the folder exists. The string is never freed, so the exit handler can still read the
// path.
std::string* folder = nullptr;
void remove_folder() {
    std::error_code ignored;
    // With an error code this overload reports failure there instead of throwing out of an exit
    // handler, which would terminate the process.
    std::filesystem::remove_all(*folder, ignored);
}
}  // namespace

const std::string& scratch_folder() {
    if (folder) return *folder;
    std::string pattern = (std::filesystem::temp_directory_path() / "sysprops-fuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so from here on the pattern is the real path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
    folder = new std::string(pattern);
    // Registered only after the pointer is set, so the handler never dereferences null.
    std::atexit(remove_folder);
    return *folder;
}

std::string write_scratch_file(const char* name, std::string_view bytes) {
    const std::string path = scratch_folder() + "/" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test catches both.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    // An empty file sets the failure bit on this stream, not on the file's, and the result is
    // still an empty string.
    bytes << file.rdbuf();
    return std::move(bytes).str();
}

}  // namespace fuzzing
