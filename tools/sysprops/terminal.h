// The one question sysprops asks of the system itself rather than of the runtime.
#pragma once

#include <cstddef>

namespace sysprops_cli {

// Columns to wrap help to: $COLUMNS, else the width of the terminal on standard output, else 80.
std::size_t terminal_columns() noexcept;

}  // namespace sysprops_cli
