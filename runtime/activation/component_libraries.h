// Component libraries, each opened once and kept loaded for the life of the process.
#pragma once

#include <string>

#include "roapi.h"

namespace runtime {

struct library_entry {
    HRESULT status;  // S_OK, or why the library or its export is missing
    PFNDLLGETACTIVATIONFACTORY get_factory;
    std::string detail;  // the loader's message on failure
};

library_entry component_library(const std::string& path);

}  // namespace runtime
