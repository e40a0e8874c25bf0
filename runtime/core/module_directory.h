// Where the runtime library and the application live on disk.
#pragma once

#include <string>

namespace runtime {

std::string runtime_directory();      // the folder of libwinrt_runtime.so
std::string application_directory();  // the folder of /proc/self/exe
std::string directory_of(const std::string& path);

}  // namespace runtime
