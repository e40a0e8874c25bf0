// How long a caller waited, in the unit the timing expectations use.
#pragma once

#include <chrono>

namespace test_support {

inline std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace test_support
