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
    const bool started = start_despite_loader(
        [&] {
            return CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                                  environment ? const_cast<wchar_t*>(environment->c_str()) : nullptr, nullptr, &startup,
                                  &created) != FALSE;
        },
        win32::narrow(program));
    if (!started) {
        const DWORD error = GetLastError();
        throw std::runtime_error("cannot start " + win32::narrow(program) + ": " + win32::error_text(error));
    }
    child.process = win32::unique_handle(created.hProcess);
    const win32::unique_handle thread(created.hThread);
    child.id = created.dwProcessId;
    if (reaping_job()) AssignProcessToJobObject(reaping_job(), child.process.get());
    ResumeThread(thread.get());
    return child;  // the write ends close here: the child holds the only ones
}

bool start_despite_loader(const std::function<bool()>& start, const std::string& what) {
    constexpr int most_starts = 3;
    for (int attempt = 1;; ++attempt) {
        if (start()) return true;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == most_starts) return false;
        std::fprintf(stderr, "the loader ended %s before it began (%s); starting it again\n", what.c_str(),
                     win32::error_text(error).c_str());
    }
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
