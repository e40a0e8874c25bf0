// A table row's words as a parameterised case's name, which gtest allows only letters, digits
// and '_' in: the letters and digits kept, every other run of characters joined by one '_'.
#pragma once

#include <string>

namespace test_support {

inline std::string case_name(const char* row) {
    std::string name;
    for (const char* c = row; *c; ++c) {
        const bool word = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (word)
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    return name;
}

}  // namespace test_support
