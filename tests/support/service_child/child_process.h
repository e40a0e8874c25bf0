// A child process of a test on Windows: started suspended, put in a job that ends it should the
// test process die, then resumed; its standard output (and error, when asked) read through pipes.
#pragma once

#include <windows.h>

#include <functional>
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

// Runs `start`, a Win32 call that starts a process and sets the last error when it fails, and
// runs it again, a few times at most and said on stderr, while it fails with ERROR_INTERNAL_ERROR:
// on a loaded machine Wine's loader now and then ends a new process before it begins (about one
// start in 500, a bare "--help" child included), so that nothing of `what` ran. False on any
// other failure, or on the last try, with the last error as the call left it.
bool start_despite_loader(const std::function<bool()>& start, const std::string& what);

// Appends what `pipe` holds without waiting; false once the child closed it and all was read.
bool read_available(HANDLE pipe, std::string& into);

}  // namespace test_support
