// A private folder for the files that a service target writes, removed when the process ends.
#pragma once

#include <string>
#include <string_view>

namespace fuzzing {

// The folder's path, made on first use.
const std::string& scratch_folder();

// Writes the bytes to a file of the scratch folder and returns its path; throws when it cannot.
std::string write_scratch_file(const char* name, std::string_view bytes);

// The whole content of a file; throws when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace fuzzing
