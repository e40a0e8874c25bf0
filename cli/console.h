// What sysprops asks of the system itself rather than of the runtime: the one place that
// differs between Linux and Windows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sysprops_cli {

// Columns to wrap help to: $COLUMNS, else the width of the terminal on standard output, else 80.
std::size_t terminal_columns() noexcept;

// The words of the command line as UTF-8, the program's name first. On Linux they are the bytes
// as given (checked later); on Windows they come from the UTF-16 command line, since argv holds
// them in the ANSI code page. Throws usage_error for Windows text that has no UTF-8 form.
std::vector<std::string> command_line_words(int argc, char** argv);

}  // namespace sysprops_cli
