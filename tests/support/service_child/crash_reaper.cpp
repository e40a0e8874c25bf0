#include "crash_reaper.h"

#include <signal.h>

#include <atomic>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define REAPER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define REAPER_SANITIZED 1
#endif
#endif
#ifdef REAPER_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace test_support {
namespace {

// A test runs a service or two at a time; the slots only need to outnumber them.
constexpr int slots = 16;
std::atomic<pid_t> watched[slots];

void kill_watched() {
    for (auto& slot : watched) {
        const pid_t pid = slot.exchange(0);
        if (pid > 0) ::kill(pid, SIGKILL);
    }
}

extern "C" void on_fatal_signal(int signal) {
    kill_watched();
    ::raise(signal);  // the handler was reset on entry: the process dies as it would have
}

}  // namespace

void install_crash_reaper() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
#ifdef REAPER_SANITIZED
        // The sanitizers own the fault signals and report them before they call this back.
        __sanitizer_set_death_callback(kill_watched);
        ::sigaction(SIGABRT, &action, nullptr);
#else
        for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::sigaction(signal, &action, nullptr);
#endif
    });
}

void reap_on_crash(pid_t pid) {
    for (auto& slot : watched) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) return;
    }
}

void forget_on_crash(pid_t pid) {
    for (auto& slot : watched) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

}  // namespace test_support
