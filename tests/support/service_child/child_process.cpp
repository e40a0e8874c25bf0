#include "child_process.h"

#include <cstdio>
#include <stdexcept>

#include "win32/error_text.h"
#include "win32/quoted_argument.h"
#include "win32/text.h"

namespace test_support {
namespace {

// Every child of this process runs in one job that ends its processes when its last handle
// closes, which is when this process ends, however it ends.
HANDLE reaping_job() {
    static const HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (created && !SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(created);
            created = nullptr;
        }
        return created;
    }();
    return job;
}

void make_pipe(win32::unique_handle& read_end, win32::unique_handle& write_end) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    if (!CreatePipe(read_end.put(), write_end.put(), &inheritable, 0) ||
        !SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0)) {
        throw std::runtime_error("cannot make a pipe for a child's output: error " + std::to_string(GetLastError()));
    }
}

}  // namespace

child_process start_child(const std::wstring& program, const std::vector<std::string>& arguments, DWORD flags,
                          bool capture_err, const std::wstring* environment) {
    std::wstring command_line = win32::quoted_argument(program);
    for (const std::string& argument : arguments) command_line += L" " + win32::quoted_argument(win32::wide(argument));

    child_process child;
    win32::unique_handle out_write, err_write;
    make_pipe(child.out, out_write);
    if (capture_err) make_pipe(child.err, err_write);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_write.get();
    startup.hStdError = capture_err ? err_write.get() : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION created{};
    // Suspended until it is in the job, so that nothing of it runs outside.
    flags |= CREATE_SUSPENDED | (environment ? CREATE_UNICODE_ENVIRONMENT : 0);
    // Wine's loader, on a loaded machine, now and then dies before the new process begins (about
    // one start in 500, a bare "--help" child included), and CreateProcessW then fails with
    // ERROR_INTERNAL_ERROR: nothing of the program ran, so it is started again, a few times at
    // most and said on stderr. Every other failure is the test's.
    constexpr int most_starts = 3;
    for (int start = 1;; ++start) {
        if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                           environment ? const_cast<wchar_t*>(environment->c_str()) : nullptr, nullptr, &startup,
                           &created)) {
            break;
        }
        const DWORD error = GetLastError();
        const std::string why = win32::error_text(error);
        if (error != ERROR_INTERNAL_ERROR || start == most_starts) {
            throw std::runtime_error("cannot start " + win32::narrow(program) + ": " + why);
        }
        std::fprintf(stderr, "the loader ended %s before it began (%s); starting it again\n",
                     win32::narrow(program).c_str(), why.c_str());
    }
    child.process = win32::unique_handle(created.hProcess);
    const win32::unique_handle thread(created.hThread);
    child.id = created.dwProcessId;
    if (reaping_job()) AssignProcessToJobObject(reaping_job(), child.process.get());
    ResumeThread(thread.get());
    return child;  // the write ends close here: the child holds the only ones
}

bool read_available(HANDLE pipe, std::string& into) {
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        char chunk[4096];
        DWORD read = 0;
        if (!ReadFile(pipe, chunk, available < sizeof chunk ? available : sizeof chunk, &read, nullptr)) return false;
        into.append(chunk, read);
    }
}

}  // namespace test_support
