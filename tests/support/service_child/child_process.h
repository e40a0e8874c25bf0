// A child process of a test on Windows: started suspended, put in a job that ends it should the
// test process die, then resumed; its standard output (and error, when asked) read through pipes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win32/unique_handle.h"

namespace test_support {

struct child_process {
    win32::unique_handle process;
    DWORD id = 0;
    win32::unique_handle out;  // the read ends
    win32::unique_handle err;  // only when asked; else the child writes to this process's stderr
};

// Starts `program` (beside the test binary) with the arguments, quoted for its command line.
// `environment`, when given, is a block of "NAME=value" strings, each ended by a NUL, the block
// by another. Throws std::runtime_error when it cannot start.
child_process start_child(const std::wstring& program, const std::vector<std::string>& arguments, DWORD flags,
                          bool capture_err, const std::wstring* environment = nullptr);

// Appends what `pipe` holds without waiting; false once the child closed it and all was read.
bool read_available(HANDLE pipe, std::string& into);

}  // namespace test_support
