// What a byte stream's send or receive ended with, on every platform, and the point in time by
// which it must end.
#pragma once

#include <chrono>

namespace zvrpc {

using deadline = std::chrono::steady_clock::time_point;

enum class io_status { done, closed, timed_out, failed };

}  // namespace zvrpc
